/*
 * Shows one tip of a fixed list at a time, with buttons to step through them and a counter such as
 * "2 / 10". The constructor builds the widgets, sizes the text for the longest tip and puts up the
 * first one without a signal. From then on each change goes through ShowTip, which moves
 * m_current, rewrites both labels and emits TipChanged. With an empty list the labels stay blank
 * and stepping does nothing.
 */
#include "framework/dm2/TipDialog.h"

#include "framework/dm2/BalloonDialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TTipDialog::TTipDialog(const QStringList& tips, int start, QWidget* parent)
    : QDialog(parent), m_tips(tips)
{
    setObjectName(QStringLiteral("TTipDialog"));
    setWindowTitle(QStringLiteral("Порада дня"));
    setMinimumWidth(300);
    auto* outer = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("TipText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumHeight(60);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addWidget(m_text, 1);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("TipCounter"));
    auto* row = new QHBoxLayout;
    row->addWidget(m_counter);
    row->addStretch(1);
    auto* previous = new QPushButton(QStringLiteral("< Назад"), this);
    previous->setObjectName(QStringLiteral("TipPrevious"));
    auto* next = new QPushButton(QStringLiteral("Далі >"), this);
    next->setObjectName(QStringLiteral("TipNext"));
    auto* close = new QPushButton(QStringLiteral("Закрити"), this);
    close->setObjectName(QStringLiteral("TipClose"));
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(close);
    outer->addLayout(row);
    connect(previous, &QPushButton::clicked, this, &TTipDialog::PreviousTip);
    connect(next, &QPushButton::clicked, this, &TTipDialog::NextTip);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    next->setDefault(true);
    next->setFocus();

    // The text keeps one width, and room for the longest tip: no tip is cut, and the
    // buttons stay where they are from one tip to the next.
    const QFontMetrics metrics(m_text->font());
    // The tips are measured at the same width that the label then gets, or the heights would not
    // fit. An average character of 7 pixels gives 392; one of 5 gives 280, which is raised to 300.
    const int width = std::max(300, metrics.averageCharWidth() * 56);
    int height = m_text->minimumHeight();
    for (const QString& tip : m_tips)
        height = std::max(height, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, tip).height());
    m_text->setFixedWidth(width);
    m_text->setMinimumHeight(height + metrics.descent());

    // Set directly, because ShowTip returns early when the number equals m_current and would leave
    // the labels blank for tip 0.
    m_current = (start >= 0 && start < m_tips.size()) ? start : 0;
    m_text->setText(CurrentText());
    m_counter->setText(m_tips.isEmpty() ? QString() : QStringLiteral("%1 / %2").arg(m_current + 1).arg(m_tips.size()));
}

// value() gives an empty string for an index outside the list, so an empty list is no special case
// here.
QString TTipDialog::CurrentText() const { return m_tips.value(m_current); }

void TTipDialog::ShowTip(int number)
{
    // The list size is the divisor below, so an empty list must leave here. The remainder keeps
    // its sign in C++, hence the added size: with 5 tips, -1 becomes 4 and 5 becomes 0.
    if (m_tips.isEmpty()) return;
    // Moving past either end goes round.
    number = ((number % m_tips.size()) + m_tips.size()) % m_tips.size();
    // In a list of one tip both buttons lead back to it, so no signal is sent.
    if (number == m_current) return;
    m_current = number;
    m_text->setText(CurrentText());
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_current + 1).arg(m_tips.size()));
    Q_EMIT TipChanged(m_current);
}

void TTipDialog::NextTip() { ShowTip(m_current + 1); }
void TTipDialog::PreviousTip() { ShowTip(m_current - 1); }

void TTipDialog::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), TBalloonDialog::BalloonColor());
}
