// The stand in its scheme's drawing: the stand editor's operations on a local copy of the
// scheme, driven through the CAD driver, each logged step by step.
#include "cad/automation/StandForm.h"

#include "cad/automation/CadWindow.h"
#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingPicture.h"
#include "core/data/ConstUnit.h"
#include "core/data/StandOutline.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <array>
#include <cmath>
#include <exception>
#include <limits>

namespace cad {

namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The frame of one operation: the progress bar and, whatever happens, its stop, the closing
// "-" of the log and the drawing closed without saving.
class OperationFrame {
public:
    // The frame borrows the CAD object, so it must be declared after the pointer that owns it:
    // locals die in reverse order, and the frame still needs a living object when it closes the
    // drawing. cad may be null, as when UpdateCoordinates works inside a find; then the frame
    // handles just the progress bar and the log.
    OperationFrame(TACad* cad, int steps, std::function<void(const QString&)> log) : m_cad(cad), m_log(std::move(log))
    {
        core::ProgressStart(steps);
    }
    // Runs on normal return, early return and exception alike, so the operations can leave at any
    // point without cleaning up. A result that is to be kept must be saved before this runs,
    // because a drawing still loaded here is closed with its changes dropped.
    ~OperationFrame()
    {
        core::ProgressStop();
        m_log(QStringLiteral("-"));
        if (m_cad && !m_cad->FileNameLoaded().isEmpty()) m_cad->CloseDrawing(false, QString());
    }
    // A copy would stop the progress bar and write the closing log line a second time.
    OperationFrame(const OperationFrame&) = delete;
    OperationFrame& operator=(const OperationFrame&) = delete;

private:
    TACad* m_cad;
    std::function<void(const QString&)> m_log;
};

// An operation that does not run to its end is told (TStandForm::ReportFailure), unless it
// was the user's own choice, a message said it already, or an exception is on its way to
// the caller's handler.
class FailureReport {
public:
    // The number of exceptions in flight is taken at the start and compared at the end. A count,
    // unlike a plain yes or no, still works when the object is created while another exception is
    // already unwinding the stack.
    explicit FailureReport(std::function<void()> report)
        : m_report(std::move(report)), m_exceptions(std::uncaught_exceptions())
    {
    }
    // A plain "return false" in an operation leads here unsettled and so produces the message. The
    // operations declare this object before the CAD object and the frame, so it is destroyed after
    // them: the message comes when the progress bar has stopped and the drawing is closed.
    ~FailureReport()
    {
        if (m_settled || std::uncaught_exceptions() != m_exceptions) return;
        // Destructors are noexcept by default, so an exception leaving this one would terminate
        // the program.
        try {
            m_report();
        } catch (...) {
            // A message that cannot be shown ends nothing more.
        }
    }
    FailureReport(const FailureReport&) = delete;
    FailureReport& operator=(const FailureReport&) = delete;
    // Ran to its end.
    bool done()
    {
        // Settling and the result are one expression, so "return report.done()" cannot do one
        // without the other.
        m_settled = true;
        return true;
    }
    // Stopped by the user, or after a message of its own.
    bool quiet()
    {
        // Same pattern as done() with the opposite result: the caller sees a failure, but no
        // message follows.
        m_settled = true;
        return false;
    }

private:
    std::function<void()> m_report;
    int m_exceptions;
    bool m_settled = false;
};

} // namespace

void TStandForm::Log(const QString& text)
{
    // The log is optional: without the memo the operations run the same and their steps are not
    // written.
    if (!m_logMemo) return;
    m_logMemo->appendPlainText(QLocale().toString(QTime::currentTime(), QLocale::LongFormat) + QStringLiteral(": ") + text);
}

// Gives the caller sole ownership of a new CAD object, or null after the user has been told.
// Callers therefore answer null with report.quiet(), which avoids a second message.
std::unique_ptr<TACad> TStandForm::StartCad()
{
    const QString setting = QStringLiteral("Програми: Cad - версія");
    // The default engine applies when the setting is absent; a stored value, even an empty one, is
    // passed on as it is.
    const QString engine = Settings().contains(setting) ? Settings().value(setting) : QStringLiteral("Autodesk Autocad 2006");
    std::unique_ptr<TACad> acad = TCad::Create(engine);
    if (!acad) {
        core::messageDlg(QStringLiteral("Не вдалося запустити CAD програму '") + engine + QLatin1Char('\''),
                         core::MsgKind::Error, core::mbOK);
        return nullptr;
    }
    // The driver's own error display is turned off because its errors are gathered by the handler
    // below and shown together by ReportFailure.
    acad->ShowErrors = false;
    // The handler captures the form, so the CAD object must not outlive it. The operations here
    // keep it in a local variable, which guarantees that.
    acad->OnError = [this](const QString& text) {
        Log(QStringLiteral("! ") + text.trimmed());
        m_cadErrors << text.trimmed();
    };
    return acad;
}

// Opens the drawing and, on failure, looks for a reason more useful than the driver's. The result
// stays false even when the second reading succeeds, since the driver still has no open drawing.
bool TStandForm::OpenDrawing(TACad& cad, const QString& path)
{
    if (cad.OpenDrawing(path)) return true;
    // The driver names the file; what is wrong with it (a DWG, a damaged DXF) comes from
    // reading it once more.
    QFile file(path);
    QString reason;
    // The causes are tried from the outside in: the file cannot be read, it is a picture, its
    // content does not parse. The first that applies gives the reason.
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("Файл ") + quoted(path) + QStringLiteral(" не прочитано: ") + file.errorString();
    } else if (IsPicturePlan(path)) {
        // A plan kept as a picture opens in the plan window, but nothing can be drawn into it.
        reason = QStringLiteral("Креслення ") + quoted(path) + QStringLiteral(" — лише рисунок: стенди креслять у кресленні DXF");
    } else {
        try {
            // The loaded drawing is thrown away; the call is made for the exception it raises on
            // bad content.
            LoadDrawing(path, file.readAll());
        } catch (const AbortError&) {
            // Passing it on leaves an exception in flight, which also keeps the caller's
            // FailureReport silent.
            throw;   // given up by the user: no reason to log, and no success either
        } catch (const VedError& e) {
            reason = e.text();
        }
    }
    // With no reason found, just the errors the driver reported through OnError remain for the
    // message.
    if (!reason.isEmpty()) {
        Log(QStringLiteral("! ") + reason);
        m_cadErrors << reason;
    }
    return false;
}

// Builds one message from the heading, the collected errors and a pointer to the log page. Errors
// "A", "", "A" give three lines: the heading, "A" and the pointer. The operations clear
// m_cadErrors when they begin, so errors of an earlier run do not appear.
void TStandForm::ReportFailure(const QString& heading)
{
    QStringList lines{heading};
    // Works on a copy, so the form's list keeps its blanks and repeats.
    QStringList errors = m_cadErrors;
    errors.removeAll(QString());
    errors.removeDuplicates();
    lines += errors;
    lines << QStringLiteral("Подробиці - на сторінці \"Log\".");
    // The log page is brought to the front first, because the message sends the user there.
    if (m_pages && m_logMemo) m_pages->setCurrentWidget(m_logMemo);
    core::messageDlg(lines.join(QStringLiteral("\r\n")), core::MsgKind::Error, core::mbOK);
}

// Returns the path of the local scheme copy, taken from the database unless an earlier operation
// left one. It does not set m_preparedScheme itself: the operations do so after their save
// succeeded, so a first attempt that fails is followed by a fresh copy from the database.
QString TStandForm::PrepareScheme()
{
    // Reusing the copy lets operations build on each other, for example a delete followed by an
    // insert. Reading the database again here would lose the earlier change.
    if (!m_preparedScheme.isEmpty() && QFile::exists(m_preparedScheme)) return m_preparedScheme;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT SL_FILENAME, SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), Record()->asInteger(QStringLiteral("SC_LAYOUT_ID")));
    q->open();
    if (q->isEmpty()) throw VedError(QStringLiteral("Схему стендів не знайдено: її стер інший користувач."));
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(PlainDrawingName(q->field(0).asString()));
    // A file left under this name by an earlier run must not be mistaken for the current scheme.
    QFile::remove(path);
    TD2::SaveBlobFieldToFile(*q, QStringLiteral("SL_FILE"), path);
    return path;
}

// Builds a one-row query that carries the record's current values under their own column names.
// InsertStandIntoScheme hands it to FillTemplateVariables as the source for attribute and text
// variables.
std::unique_ptr<db::Query> TStandForm::StandRowQuery() const
{
    // The row's values as literals of one select: the unsaved edits count, and a new stand
    // has no stored row to read.
    data::MemDataSet* r = Record();
    QStringList columns;
    QList<QVariant> values;
    for (const data::FieldDef& f : r->fieldDefs()) {
        if (f.kind == data::FieldKind::Blob) continue;
        // Numbering by the values collected so far, not by the field's position, leaves no gap
        // where a blob is skipped. An integer A, a blob B and a text C holding "abc" become
        // CAST(:P0 AS INTEGER) AS A, CAST(:P1 AS VARCHAR(3)) AS C.
        const QString p = QStringLiteral("P%1").arg(values.size());
        const QVariant v = r->value(f.name);
        QString type;
        switch (f.kind) {
        case data::FieldKind::Integer:
        case data::FieldKind::SmallInt:
        case data::FieldKind::AutoInc:
        case data::FieldKind::Boolean: type = QStringLiteral("INTEGER"); break;
        case data::FieldKind::LargeInt: type = QStringLiteral("BIGINT"); break;
        case data::FieldKind::Float: type = QStringLiteral("DOUBLE PRECISION"); break;
        case data::FieldKind::Date: type = QStringLiteral("DATE"); break;
        case data::FieldKind::DateTime: type = QStringLiteral("TIMESTAMP"); break;
        // The length follows the value, with at least 1, because VARCHAR(0) is not a valid type
        // and an empty or null value has size 0.
        default: type = QStringLiteral("VARCHAR(%1)").arg(std::max<qsizetype>(1, v.toString().size()));
        }
        // A bare parameter in a select list has no type of its own; the cast supplies it.
        columns << QStringLiteral("CAST(:%1 AS %2) AS %3").arg(p, type, f.name);
        values << v;
    }
    auto q = D1->NewQuery();
    // RDB$DATABASE is Firebird's system table with a single row, which makes the select return one
    // row.
    q->setSql(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM RDB$DATABASE"));
    for (int i = 0; i < values.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i), values[i]);
    q->open();
    return q;
}

// Draws the stand from its template, saves it as a block file and inserts that into the scheme
// copy. A point of three values fixes the position; with fewer, the user picks it. The record is
// not touched until the scheme copy is saved, so a failure or cancellation on the way leaves the
// row as it was.
bool TStandForm::InsertStandIntoScheme(const QList<double>& point)
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return false;
    m_cadErrors.clear();
    FailureReport report([this] {
        ReportFailure(QStringLiteral("Стенд не вставлено у схему ") + quoted(LayoutName()) + QLatin1Char('.'));
    });
    std::unique_ptr<TACad> acad = StartCad();
    if (!acad) return report.quiet();
    // Ten steps match the ProgressStep calls below; a stand without an outline makes nine.
    OperationFrame frame(acad.get(), 10, [this](const QString& t) { Log(t); });
    const int templateKey = r->asInteger(QStringLiteral("SC_TEMPLATE_ID"));
    auto tq = D1->NewQuery();
    tq->setSql(QStringLiteral("SELECT * FROM STAND_TEMPLATE WHERE ST_KEY_ID=:K"));
    tq->setParam(QStringLiteral("K"), templateKey);
    tq->open();
    if (tq->isEmpty()) throw VedError(QStringLiteral("Шаблон стенду не знайдено: його стер інший користувач."));
    // Both helpers read the open template query by reference, so tq must stay open and on its row
    // to the end of the method.
    const auto text = [&tq](const char* c) { return tq->field(QLatin1String(c)).asString(); };
    // Flags are stored as -1 for true, as with SC_ACTIVE below; any other value, 1 included,
    // counts as false.
    const auto flag = [&tq](const char* c) { return tq->field(QLatin1String(c)).asInteger() == -1; };
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    QDir().mkpath(folder);

    // 1. The template copy.
    const QString templateFile = QDir(folder).filePath(PlainDrawingName(text("ST_FILENAME")));
    QFile::remove(templateFile);
    TD2::SaveBlobFieldToFile(*tq, QStringLiteral("ST_FILE"), templateFile);
    core::ProgressStep();
    Log(QStringLiteral("підготовлено файл шаблону стенду ") + quoted(templateFile));
    if (!OpenDrawing(*acad, templateFile)) return false;

    // 2. The outline, checked against the painted area.
    const QString vertexText = r->asString(QStringLiteral("SC_VERTEX"));
    // Without vertices the template's own content becomes the block unchanged.
    if (!vertexText.isEmpty()) {
        core::TDoubleArr vertices;
        core::StrToDoubles(vertexText, vertices);
        double area = 0;
        QString polyline;
        if (!acad->CreatePolyline(vertices, true, true, text("ST_RECT_LAYER"), area, polyline)) return false;
        core::ProgressStep();
        Log(QStringLiteral("додано контур "));
        // Held in 64 bits because it is squared below: a scale of 50000 gives 2,500,000,000, more
        // than a 32-bit integer holds.
        const qint64 scale = tq->field(QStringLiteral("ST_SCALE_VALUE")).asInteger();
        // Lengths are drawn multiplied by the scale, so areas grow by its square. With scale 100 a
        // painted area of 90000 stands for 9, which is compared with SC_AREA. A scale of 0 or less
        // skips the check and with it the division.
        if (scale > 0 && area / double(scale * scale) != r->asFloat(QStringLiteral("SC_AREA"))) {
            if (core::messageDlg(QStringLiteral("Програма не змогла намалювати стенд, вказаної конфігурації. Відкрити "
                                                "файл для ручної зміни?"),
                                 core::MsgKind::Error, core::mbYesNo) != core::mrYes)
                return report.quiet();
            acad->SetVisible(true);
            // What the user draws is taken as it stands, without measuring the area again. Any
            // answer but OK ends the operation quietly, and the frame discards the drawing.
            const int answer =
                AskInCadWindow(acad.get(), QStringLiteral("Накресліть стенд і натисніть <ОК> для продовження."));
            acad->SetVisible(false);
            if (answer != core::mrOk) return report.quiet();
        }
    }

    // 3. The stand block file.
    const QString blockName = text("ST_PREFIX") + QString::number(D1->GetGeneratorValue(QStringLiteral("STAND_CODE_IN_GEN"), true));
    // The file is named after the block because the later steps address the inserted block by
    // blockName while the insertion is given just this file.
    const QString blockFile = QDir(folder).filePath(blockName + QStringLiteral(".dxf"));
    QFile::remove(blockFile);
    // Saving under the block's path also frees the CAD object, which opens the scheme next.
    if (!acad->CloseDrawing(true, blockFile)) return false;
    core::ProgressStep();
    Log(QStringLiteral("записано файл стенду ") + quoted(blockFile));

    // 4. The scheme copy.
    const QString scheme = PrepareScheme();
    core::ProgressStep();
    Log(QStringLiteral("підготовлено файл схеми ") + quoted(scheme));
    if (!OpenDrawing(*acad, scheme)) return false;

    // 5., 6. The block reference at the point, scaled from the template's to the scheme's scale.
    auto lq = D1->NewQuery();
    lq->setSql(QStringLiteral("SELECT SL_SCALE_VALUE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
    lq->setParam(QStringLiteral("K"), r->asInteger(QStringLiteral("SC_LAYOUT_ID")));
    lq->open();
    const double templateScale = tq->field(QStringLiteral("ST_SCALE_VALUE")).asInteger();
    // Checked before the division below. The exception goes to the caller's handler, FailureReport
    // stays silent, and the frame closes the scheme unsaved.
    if (lq->isEmpty() || templateScale == 0)
        throw VedError(QStringLiteral("Схема або шаблон стенду не мають масштабу: стенд не вставити"));
    // A scheme scale of 500 and a template scale of 100 give a factor of 5, applied equally along
    // all three axes so the stand keeps its shape.
    const double factor = double(lq->field(0).asInteger()) / templateScale;
    lq.reset();
    core::ProgressStep();
    const QString standLayer = text("ST_LAYER");
    // A scheme without the stands' layer yet gets it with the first stand (step 6).
    if (!standLayer.isEmpty() && acad->FindLayer(standLayer)) acad->UnlockLayer(standLayer);
    QString handle;
    const bool pick = point.size() < 3;
    // When the user picks, the zeros merely fill the coordinate arguments.
    const QList<double> at3 = pick ? QList<double>{0.0, 0.0, 0.0} : point;
    // Picking, the user places the stand in the CAD window and may move or turn it there
    // before he answers.
    if (pick) acad->SetVisible(true);
    acad->InsertBlockAtPoint(pick, at3[0], at3[1], at3[2], factor, factor, factor, 0, {}, {}, standLayer, blockFile,
                             handle);
    // The handle is the sign of success, so it is tested before the user is asked to confirm a
    // block that might not be there.
    if (handle.isEmpty()) return false;
    if (pick && AskInCadWindow(acad.get(), QStringLiteral("Натисніть <ОК>, коли стенд буде правильно встановлений.")) !=
                    core::mrOk)
        return report.quiet();

    // 7. Where the stand stands now; the row takes it only once the scheme copy is saved.
    std::array<double, 3> at{std::numeric_limits<double>::quiet_NaN(), 0, 0};
    acad->GetBlockInsertionPoint(handle, at);
    if (std::isnan(at[0])) return false;
    const double rotation = acad->GetBlockRotation(handle);
    core::ProgressStep();

    // 8. The attributes from the template's rows, their variables filled from the stand.
    auto aq = D1->NewQuery();
    aq->setSql(QStringLiteral("SELECT SA_TAG, SA_VALUE FROM STAND_ATT WHERE SA_MASTER_ID=:K AND "
                              "SA_MASTER_TABLE='STAND_TEMPLATE' ORDER BY SA_TAG, SA_KEY_ID DESC"));
    aq->setParam(QStringLiteral("K"), templateKey);
    aq->open();
    // All rows are fetched first because fetchedCount then gives the full number, which sizes the
    // two lists.
    aq->fetchAll();
    std::unique_ptr<db::Query> row;
    // The record query is built on first use and shared by the attributes and the multiline text,
    // so a template with neither never runs it.
    const auto fill = [this, &row](const QString& source) {
        if (!row) row = StandRowQuery();
        QString out;
        TD2::FillTemplateVariables(source, *row, std::numeric_limits<int>::max(), QStringLiteral("\r\n"),
                                   QStringLiteral("\t"), TD2::kAutoDigits, out);
        return out;
    };
    const int count = aq->fetchedCount();
    if (count > 0) {
        QStringList tags(count), values(count);
        // The lists are filled from the back, reversing the query's order. Rows A/9, A/4, B/7
        // (tag/key) arrive in that order and are stored as B/7, A/4, A/9, so among equal tags the
        // highest key comes last.
        int i = count - 1;
        for (aq->first(); !aq->eof() && i >= 0; aq->next(), --i) {
            tags[i] = aq->field(0).asString();
            values[i] = fill(aq->field(1).asString());
        }
        // Attributes belong to the inserted reference and are addressed by its handle; the text
        // and hatch below go into the block and are addressed by its name.
        acad->SetAttributeValues(handle, tags, values);
        Log(QStringLiteral("заповнено атрибути"));
    }
    core::ProgressStep();

    // 9. The multiline text of the block.
    if (flag("ST_MTEXT_ADD") && !acad->FindMTextInBlock(blockName))
        acad->CreateMTextInBlock(blockName, fill(text("ST_MTEXT_VALUE")), text("ST_MTEXT_LAYER"), text("ST_MTEXT_STYLE"),
                                 tq->field(QStringLiteral("ST_MTEXT_ROW_HEIGHT")).asFloat());
    core::ProgressStep();

    // 10. The hatch of the stand's hatch row.
    const int hatch = r->asInteger(QStringLiteral("SC_HATCH_ID"));
    if (hatch != 0 && flag("ST_HATCH_ADD")) {
        auto hq = D1->NewQuery();
        hq->setSql(QStringLiteral("SELECT * FROM STAND_HATCH WHERE HCH_KEY_ID=:K"));
        hq->setParam(QStringLiteral("K"), hatch);
        hq->open();
        // A hatch row that no longer exists is passed over and the stand goes in without hatching,
        // whereas a hatch that cannot be drawn fails the whole insertion.
        if (!hq->isEmpty()) {
            if (!acad->CreateHatch(blockName, text("ST_HATCH_LAYER"), hq->field(QStringLiteral("HCH_PATTERN_TYPE")).asInteger(),
                                   hq->field(QStringLiteral("HCH_PATTERN_NAME")).asString(),
                                   hq->field(QStringLiteral("HCH_PATTERN_SCALE")).asFloat(),
                                   hq->field(QStringLiteral("HCH_PATTERN_SPACE")).asFloat(),
                                   hq->field(QStringLiteral("HCH_PATTERN_ANGLE")).asFloat(), flag("ST_HATCH_SHOW_TEXT"),
                                   flag("ST_HATCH_SHOW_ATT")))
                return false;
            Log(QStringLiteral("додано штриховку "));
        }
    }
    core::ProgressStep();

    // 11. The scheme copy saved.
    Log(QStringLiteral("вставлено стенд-блок ") + quoted(blockFile));
    // Locked before the save, so the stored scheme has the layer locked too.
    if (!standLayer.isEmpty()) acad->LockLayer(standLayer);
    if (!acad->CloseDrawing(true, scheme)) return false;
    core::ProgressStep();
    Log(QStringLiteral("запис схеми ") + quoted(scheme));

    // 12. The stand row says it is in the scheme the copy now holds it in.
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
    r->setValue(QStringLiteral("SC_BLOCK_NAME"), blockName);
    r->setValue(QStringLiteral("SC_BLOCKREF_HANDLE"), handle);
    r->setValue(QStringLiteral("SC_ACTIVE"), -1);
    r->setValue(QStringLiteral("SC_BLOCKREF_X"), at[0]);
    r->setValue(QStringLiteral("SC_BLOCKREF_Y"), at[1]);
    r->setValue(QStringLiteral("SC_BLOCKREF_ROTATION"), rotation);
    TakeStandNumber(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), vertexText, at[0], at[1]);
    // From here on PrepareScheme returns this copy, so the next operation sees the stand just
    // inserted.
    m_preparedScheme = scheme;
    m_preparedLayout = r->asInteger(QStringLiteral("SC_LAYOUT_ID"));
    m_schemeNote = QStringLiteral("+ : ") + text("ST_SNAME") + QStringLiteral(" (") + blockName + QLatin1Char(')');
    return report.done();
}

// Removes the stand from the scheme copy and hands back where it stood. point has the form
// InsertStandIntoScheme takes, so a stand can be put back in its place; it stays empty when no
// position was found, which there means that the user picks.
bool TStandForm::DeleteStandFromScheme(QList<double>& point)
{
    point.clear();
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return false;
    m_cadErrors.clear();
    FailureReport report([this] {
        ReportFailure(QStringLiteral("Стенд не стерто зі схеми ") + quoted(LayoutName()) + QLatin1Char('.'));
    });
    std::unique_ptr<TACad> acad = StartCad();
    if (!acad) return report.quiet();
    OperationFrame frame(acad.get(), 5, [this](const QString& t) { Log(t); });
    const QString standLayer = TemplateValue("ST_LAYER").toString();

    const QString scheme = PrepareScheme();
    core::ProgressStep();
    Log(QStringLiteral("підготовлено схему ") + quoted(scheme));
    if (!OpenDrawing(*acad, scheme)) return false;

    const QString blockName = r->asString(QStringLiteral("SC_BLOCK_NAME"));
    const QString handle = r->asString(QStringLiteral("SC_BLOCKREF_HANDLE"));
    if (!standLayer.isEmpty()) acad->ActivateLayer(standLayer, true);
    core::ProgressStep();
    Log(QStringLiteral("перехід на шар ") + quoted(standLayer));
    acad->UnlockLayer(standLayer);

    bool erased = false;
    if (!handle.isEmpty() && acad->HandleExists(handle)) {
        std::array<double, 3> at{std::numeric_limits<double>::quiet_NaN(), 0, 0};
        // The position has to be read before the erase, after which the handle no longer leads to
        // a reference.
        acad->GetBlockInsertionPoint(handle, at);
        if (!acad->EraseBlockReference(handle)) return false;
        if (!std::isnan(at[0])) point = {at[0], at[1], at[2]};
        erased = true;
        Log(QStringLiteral("стерто екземпляр блоку стенду ") + quoted(handle));
    }
    core::ProgressStep();

    if (erased) {
        // The block definition goes after its reference, since a CAD program does not delete a
        // block that is still in use.
        if (!blockName.isEmpty() && acad->BlockExists(blockName)) {
            acad->DeleteBlock(blockName, false);
            Log(QStringLiteral("стерто блок стенду ") + quoted(blockName));
        }
    } else {
        if (core::messageDlg(QStringLiteral("Помилка при стиранні стенду. Відкрити схему?"), core::MsgKind::Error,
                             core::mbYesNo) != core::mrYes)
            return report.quiet();
        acad->SetVisible(true);
    }
    core::ProgressStep();

    acad->LockLayer(standLayer);
    if (!acad->CloseDrawing(true, scheme)) return false;
    core::ProgressStep();
    Log(QStringLiteral("запис схеми ") + quoted(scheme));

    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
    r->setValue(QStringLiteral("SC_ACTIVE"), 0);
    // An empty QVariant sets the columns to null. The outline, template and layout columns are
    // left alone, so the stand can be inserted again later.
    for (const char* column : {"SC_BLOCK_NAME", "SC_BLOCKREF_HANDLE", "SC_SNAME", "SC_BLOCKREF_X", "SC_BLOCKREF_Y",
                               "SC_BLOCKREF_ROTATION"})
        r->setValue(QLatin1String(column), QVariant());
    m_preparedScheme = scheme;
    m_preparedLayout = r->asInteger(QStringLiteral("SC_LAYOUT_ID"));
    // blockName was read before the column was cleared, so the note can still name the removed
    // block.
    m_schemeNote = QStringLiteral("- : ") + TemplateValue("ST_SNAME").toString() + QStringLiteral(" (") + blockName +
                   QLatin1Char(')');
    return report.done();
}

// Shows the stand in the CAD window, lets the user change the drawing, and on OK takes over the
// position and saves the copy. Any other answer leaves record and scheme copy as they were.
bool TStandForm::FindStandInScheme()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return false;
    m_cadErrors.clear();
    FailureReport report([this] {
        ReportFailure(QStringLiteral("Стенд у схемі ") + quoted(LayoutName()) + QStringLiteral(" не знайдено."));
    });
    std::unique_ptr<TACad> acad = StartCad();
    if (!acad) return report.quiet();
    OperationFrame frame(acad.get(), 5, [this](const QString& t) { Log(t); });
    const QString standLayer = TemplateValue("ST_LAYER").toString();

    const QString scheme = PrepareScheme();
    core::ProgressStep();
    Log(QStringLiteral("підготовка схеми ") + quoted(scheme));
    if (!OpenDrawing(*acad, scheme)) return false;

    const QString blockName = r->asString(QStringLiteral("SC_BLOCK_NAME"));
    const QString handle = r->asString(QStringLiteral("SC_BLOCKREF_HANDLE"));
    if (!standLayer.isEmpty()) acad->ActivateLayer(standLayer, true);
    core::ProgressStep();
    Log(QStringLiteral("перехід на шар ") + quoted(standLayer));

    acad->SetVisible(true);
    // A missing handle is reported but does not end the search: UpdateCoordinates looks by block
    // name and may still find the stand under another handle.
    if (!handle.isEmpty() && acad->HandleExists(handle)) {
        acad->ZoomToBlock(handle);
    } else {
        const QString layoutName = LayoutName();
        core::messageDlg(QStringLiteral("Екземпляр стенду ") + quoted(handle) + QStringLiteral("у схемі ") +
                             quoted(layoutName) + QStringLiteral(" не знайдено."),
                         core::MsgKind::Information, core::mbOK);
    }
    core::ProgressStep();
    Log(QStringLiteral("пошук екземпляру блоку ") + quoted(handle));

    if (AskInCadWindow(acad.get(), QStringLiteral("Натисніть <ОК>, щоб записати зміни")) != core::mrOk)
        return report.quiet();
    // The scheme copy is stored only with coordinates that match it.
    if (!UpdateCoordinates(acad.get())) return false;

    acad->LockLayer(standLayer);
    // The drawing stays open after this save; the frame closes it on return without saving again.
    if (acad->SaveDrawing(scheme)) {
        m_preparedScheme = scheme;
        m_preparedLayout = r->asInteger(QStringLiteral("SC_LAYOUT_ID"));
        m_schemeNote = QStringLiteral("> : ") + TemplateValue("ST_SNAME").toString() + QStringLiteral(" (") + blockName +
                       QLatin1Char(')');
        return report.done();
    }
    // Not saved: the scheme copy the stand is stored with does not hold what was found.
    return false;
}

// Reads the stand's handle, position and rotation from the drawing into the record. With a CAD
// object given, it works on the drawing already open there and leaves saving to the caller; with
// null, it starts its own, opens the scheme copy and saves it.
bool TStandForm::UpdateCoordinates(TACad* cad)
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return false;
    // Within a find, the find tells of a failure.
    const bool alone = !cad;
    if (alone) m_cadErrors.clear();
    FailureReport report([this, alone] {
        if (alone)
            ReportFailure(QStringLiteral("Координати стенду у схемі ") + quoted(LayoutName()) + QStringLiteral(" не оновлено."));
    });
    std::unique_ptr<TACad> own;
    if (!cad) {
        own = StartCad();
        if (!own) return report.quiet();
        cad = own.get();
    }
    // Inside a find own is empty, so this frame does not close the drawing the find has yet to
    // lock and save.
    OperationFrame frame(own.get(), 3, [this](const QString& t) { Log(t); });
    QString scheme;
    if (own) {
        scheme = PrepareScheme();
        Log(QStringLiteral("підготовлено файл схеми ") + quoted(scheme));
        if (!OpenDrawing(*cad, scheme)) return false;
    }
    core::ProgressStep();

    const QString blockName = r->asString(QStringLiteral("SC_BLOCK_NAME"));
    QString handle;
    // Searching by name rather than by the stored handle allows for a reference that got a new
    // handle; the one found is written to the record below.
    cad->FindBlockInstance(blockName, handle);
    std::array<double, 3> at{std::numeric_limits<double>::quiet_NaN(), 0, 0};
    if (!handle.isEmpty()) cad->GetBlockInsertionPoint(handle, at);
    if (handle.isEmpty() || std::isnan(at[0])) {
        const QString missing = QStringLiteral("Екземпляр блоку ") + quoted(blockName) + QStringLiteral(" у схемі не знайдено");
        Log(QStringLiteral("! ") + missing);
        // Added to the shared list, so the message shows it whether this method or the find
        // reports the failure.
        m_cadErrors << missing;
        return false;
    }
    const double rotation = cad->GetBlockRotation(handle);
    core::ProgressStep();

    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
    r->setValue(QStringLiteral("SC_BLOCKREF_HANDLE"), handle);
    r->setValue(QStringLiteral("SC_BLOCKREF_X"), at[0]);
    r->setValue(QStringLiteral("SC_BLOCKREF_Y"), at[1]);
    r->setValue(QStringLiteral("SC_BLOCKREF_ROTATION"), rotation);
    TakeStandNumber(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), r->asString(QStringLiteral("SC_VERTEX")), at[0], at[1]);
    core::ProgressStep();

    if (own) {
        if (!cad->CloseDrawing(true, scheme)) return false;
        Log(QStringLiteral("запис схеми ") + quoted(scheme));
    }
    return report.done();
}

} // namespace cad
