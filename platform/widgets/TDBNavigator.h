// The navigator bar: ten buttons sharing its width that move through the data set of its record
// source and insert, delete, edit, post, cancel and refresh. Each button's enabled state follows
// from the data set's notifications alone; nothing happens while the data set is closed.
// The bar takes no focus; its window's keys press its buttons from any control: Ctrl+Home,
// Ctrl+PgUp, Ctrl+PgDn, Ctrl+End move, Ctrl+Enter posts, Ctrl+Insert inserts, Ctrl+Delete deletes
// (after asking). They go before what a control would do with them.
#pragma once

#include "TDataSource.h"

#include <QWidget>

#include <array>

class QToolButton;

class TDBNavigator : public QWidget, private TDataLink
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)

public:
    enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    Q_ENUM(TNavigateBtn)
    static constexpr int ButtonCount = 10;

    explicit TDBNavigator(QWidget *parent);

    TDataSource *DataSource() const { return TDataLink::DataSource(); }
    void SetDataSource(TDataSource *source);
    // Off: flat buttons with a plain frame.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool ctl3D);

    QToolButton *Button(TNavigateBtn button) const { return m_buttons[std::size_t(button)]; }
    // Carries out a button's action, as a click does.
    void BtnClick(TNavigateBtn button);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutButtons();
    void ActiveChanged() override { updateButtons(); }
    void DataSetChanged() override { updateButtons(); }
    bool Shown(bool active) const override;
    void StateChanged() override { updateButtons(); }
    void updateButtons();

    // The button that a key of the window presses, or -1.
    static int buttonForKey(const QKeyCombination &key);

    std::array<QToolButton *, ButtonCount> m_buttons{};
    bool m_ctl3D = true;
};
