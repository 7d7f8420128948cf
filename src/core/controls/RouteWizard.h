#pragma once
// The wizard platform: pages in order with a route map beside them (the current page
// lime, the others white), Back, Next, Finish and Cancel buttons, pages that can be
// switched off at run time (Next and Back pass over them), a check before a page is left
// by Next, and a finish step that may keep the wizard open.
#include <QWizard>
#include <functional>

class QListWidget;

class TRouteWizard : public QWizard {
    Q_OBJECT
public:
    explicit TRouteWizard(QWidget* parent = nullptr);
    ~TRouteWizard() override;

    // A switched-off page is left out of the way forward and of the route map.
    void SetPageEnabled(int id, bool enabled);
    bool PageEnabled(int id) const;
    // Runs before the page is left by Next; false keeps the wizard on it.
    void SetNextCheck(int id, std::function<bool()> check);
    // Runs on Finish; false keeps the wizard open on its last page.
    void SetFinishStep(std::function<bool()> step);
    QListWidget* RouteMap() const { return m_map; }
    // Rebuilds the route map (after pages were added or switched).
    void UpdateRouteMap();

    int nextId() const override;
    bool validateCurrentPage() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The wizard is never made smaller than its pages show whole in: the least size of its
    // own reckoning leaves out the lines a wrapped subtitle takes, and the page's last rows
    // would be cut.
    void KeepPagesWhole();

    QListWidget* m_map = nullptr;
    QHash<int, bool> m_enabled;
    QHash<int, std::function<bool()>> m_checks;
    std::function<bool()> m_finish;
};
