// The data grid over two million rows as a person works it, on a table file's table and a server's,
// and a query over each: the keys, the mouse, the wheel and the scroll bar's thumb move the current
// row and the selection over all rows, Qt's view is told only of the rows on screen, and what is
// painted is those rows, with the selected ones highlighted.
#include "BackendDatabase.h"
#include "BoxRecorder.h"
#include "PlatformTestMain.h"
#include "TApplication.h"
#include "TDBGrid.h"
#include "Waits.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <memory>

namespace {

constexpr int Rows = 2000000;

// A grid on a window of its own over one of the large tables, shown and counted, on its first row.
struct Grid
{
    Grid(const BackendDatabase &db, bool query, const QString &sql = QStringLiteral("SELECT * FROM zahlen.db"))
    {
        if (query) {
            auto made = db.query(sql);
            if (sql.contains(QLatin1String(":ab")))
                made->ParamByName(QStringLiteral("ab")).SetValue(10);
            data = std::move(made);
        } else {
            data = db.open(QStringLiteral("zahlen"));
        }
        source.SetDataSet(data.get());
        grid = new TDBGrid(&window);
        grid->SetDataSource(&source);
        grid->resize(420, 300);
        window.resize(420, 300);
        window.show();
        window.activateWindow();
        grid->setFocus();
        data->Open();
        // A table is counted first; a query's result is read on between events while the test
        // goes on, as while a person works.
        if (query)
            QTRY_VERIFY(grid->RowCount() > grid->PageRows());
        else
            QTRY_VERIFY(!data->Reading());
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
    }

    QPoint cellAt(int shownRow, int column = 1) const
    {
        return grid->visualRect(grid->model()->index(shownRow, column)).center();
    }

    QWidget window;
    std::unique_ptr<TDataSet> data;
    TDataSource source;
    TDBGrid *grid = nullptr;
};

// A row number written as the tests write them: sums and differences of numbers, END (the last
// row), P (the rows on screen), TOP (the first row on screen) and CUR (the current row).
int rowOf(const QString &expression, const TDBGrid &grid)
{
    int value = 0;
    static const QRegularExpression term(QStringLiteral("([+-]?)([A-Z]+|\\d+)"));
    for (const QRegularExpressionMatch &match : term.globalMatch(expression)) {
        const QString name = match.captured(2);
        int part = 0;
        if (name == QLatin1String("END"))
            part = grid.RowCount() - 1;
        else if (name == QLatin1String("P"))
            part = grid.PageRows();
        else if (name == QLatin1String("TOP"))
            part = grid.TopRow();
        else if (name == QLatin1String("CUR"))
            part = grid.CurrentRow();
        else
            part = name.toInt();
        value += match.captured(1) == QLatin1String("-") ? -part : part;
    }
    return value;
}

// The selection as the tests write it: ranges "first:last" or single rows, by commas.
QString selectionOf(const TDBGrid &grid)
{
    QStringList parts;
    for (const auto &[first, last] : grid.Selection().ranges())
        parts << (first == last ? QString::number(first) : QStringLiteral("%1:%2").arg(first).arg(last));
    return parts.join(QLatin1Char(','));
}

QString expectedSelection(const QString &written, const TDBGrid &grid)
{
    QStringList parts;
    for (const QString &range : written.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = range.split(QLatin1Char(':'));
        const int first = rowOf(ends.front(), grid);
        const int last = rowOf(ends.back(), grid);
        parts << (first == last ? QString::number(first) : QStringLiteral("%1:%2").arg(first).arg(last));
    }
    return parts.join(QLatin1Char(','));
}

// A notch of the wheel at a time, as a mouse sends them.
void wheel(QWidget *viewport, int notches)
{
    const QPoint at = viewport->rect().center();
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
}

void mouseMoveHeld(QWidget *widget, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Drags the vertical scroll bar's thumb so that its middle stands at fraction of the groove.
void dragThumb(QScrollBar *bar, double fraction)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
    const QPoint to(thumb.center().x(), groove.top() + int(fraction * groove.height()));
    mouseMoveHeld(bar, to);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
}

// One step as a person takes it: a key ("Shift+PgDown"), a click on a row on screen ("click 3",
// "shift-click 3", "ctrl-click 3", "right-click 3"), "wheel N" notches down, "thumb F" (the thumb
// dragged to fraction F), "drag A B" between rows on screen, "drag-below A" (held below the rows
// for a while), or "record N" (the data set moved to record N by another control).
void take(Grid &grid, const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    QWidget *viewport = grid.grid->viewport();
    const QString &what = words.front();
    if (what.endsWith(QLatin1String("click"))) {
        const Qt::MouseButton button = what.startsWith(QLatin1String("right")) ? Qt::RightButton : Qt::LeftButton;
        const Qt::KeyboardModifiers held = what.startsWith(QLatin1String("shift")) ? Qt::ShiftModifier
                                           : what.startsWith(QLatin1String("ctrl")) ? Qt::ControlModifier
                                                                                    : Qt::NoModifier;
        QTest::mouseClick(viewport, button, held, grid.cellAt(words.at(1).toInt()));
    } else if (what == QLatin1String("wheel")) {
        wheel(viewport, words.at(1).toInt());
    } else if (what == QLatin1String("thumb")) {
        dragThumb(grid.grid->verticalScrollBar(), words.at(1).toDouble());
    } else if (what == QLatin1String("drag")) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grid.cellAt(words.at(1).toInt()));
        mouseMoveHeld(viewport, grid.cellAt(words.at(2).toInt()));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, grid.cellAt(words.at(2).toInt()));
    } else if (what == QLatin1String("drag-below")) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grid.cellAt(words.at(1).toInt()));
        const QPoint below(grid.cellAt(0).x(), viewport->height() + 10);
        mouseMoveHeld(viewport, below);
        QTest::qWait(400);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, below);
    } else if (what == QLatin1String("record")) {
        grid.data->SetRecNo(words.at(1).toInt());
    } else {
        const QKeySequence keys(step);
        QVERIFY2(!keys.isEmpty(), qPrintable(step));
        QTest::keySequence(grid.grid, keys);
    }
}

bool isHighlight(QRgb pixel, const QPalette &palette)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        if (palette.color(group, QPalette::Highlight).rgb() == pixel)
            return true;
    return false;
}

// What the grid paints: the rows from its top row on (numbered as the data set numbers them, where
// the first column is the row's number), with the selected ones highlighted and the current one
// Qt's current; the view told of those rows alone, never scrolled itself; the scroll bar over all
// rows.
void checkPainted(const TDBGrid &grid, bool numbered = true)
{
    const QAbstractItemModel *model = grid.model();
    const int top = grid.TopRow();
    const int shown = model->rowCount();
    QVERIFY2(shown <= grid.PageRows() + 1, qPrintable(QString::number(shown)));
    QCOMPARE(grid.verticalHeader()->count(), shown);
    QCOMPARE(grid.verticalHeader()->offset(), 0);
    QCOMPARE(grid.rowAt(0), 0);
    QCOMPARE(grid.verticalScrollBar()->value(), top);
    QCOMPARE(grid.verticalScrollBar()->maximum(), grid.RowCount() - grid.PageRows());
    // What a person sees once the window has caught up: rows read while the engine's thread was
    // busy with a batch read ahead are painted again once it rests.
    AwaitEngineAtRest();
    QCoreApplication::processEvents();
    const QImage painted = const_cast<TDBGrid &>(grid).viewport()->grab().toImage();
    // A spot of a cell that its text leaves free, away from the current cell's focus frame: the
    // left of a number's cell, or the right of a name's.
    const int x = grid.currentIndex().column() == 1 ? grid.columnViewportPosition(0) + 4
                                                     : grid.columnViewportPosition(1) + grid.columnWidth(1) - 4;
    for (int row = 0; row < std::min(shown, grid.PageRows()); ++row) {
        if (numbered)
            QCOMPARE(model->index(row, 0).data().toString(), QString::number(top + row + 1));
        else
            QCOMPARE(model->index(row, 1).data().toString(), grid.CellText(top + row, 1));
        const bool selected = grid.Selection().contains(top + row);
        QCOMPARE(grid.selectionModel()->isRowSelected(row, QModelIndex()), selected);
        const int y = grid.rowViewportPosition(row) + grid.rowHeight(row) / 2;
        QVERIFY2(isHighlight(painted.pixel(x, y), grid.palette()) == selected,
                 qPrintable(QStringLiteral("row %1 on screen (%2) painted %3").arg(row).arg(top + row).arg(selected ? "plain" : "highlighted")));
    }
    const int current = grid.CurrentRow();
    if (current >= top && current < top + shown)
        QCOMPARE(grid.currentIndex().row(), current - top);
    else
        QVERIFY(!grid.currentIndex().isValid());
}

} // namespace

class tst_Grid : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TApplication> m_application;
    std::unique_ptr<BackendDatabase> m_files;
    std::unique_ptr<BackendDatabase> m_server;

    const BackendDatabase &db(const QString &kind) const { return kind.startsWith(QLatin1String("server")) ? *m_server : *m_files; }
    static void addKinds()
    {
        QTest::addColumn<QString>("kind");
    }
    static std::unique_ptr<Grid> gridOf(const BackendDatabase &db, const QString &kind)
    {
        // A server hands a table's rows in no order of their own: a scan may begin where another
        // session's scan of the table is.
        const QString sql = kind.startsWith(QLatin1String("server")) ? QStringLiteral("SELECT * FROM zahlen.db ORDER BY \"Nr\"")
                                                                      : QStringLiteral("SELECT * FROM zahlen.db");
        return std::make_unique<Grid>(db, kind.endsWith(QLatin1String("query")), sql);
    }

private slots:
    void initTestCase()
    {
        m_application = std::make_unique<TApplication>();
        m_files = std::make_unique<BackendDatabase>(false);
        m_files->make(QStringLiteral("zahlen"), QStringLiteral("CREATE TABLE zahlen (\"Nr\" %KEY%, \"Name\" VARCHAR(20));"));
        m_files->run(QStringLiteral("zahlen"),
                     QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO zahlen SELECT i, 'N' || i FROM n")
                         .arg(Rows));
        m_server = std::make_unique<BackendDatabase>(true);
        m_server->make(QStringLiteral("zahlen"), QStringLiteral("CREATE TABLE zahlen (\"Nr\" %KEY%, \"Name\" VARCHAR(20));"));
        m_server->run(QStringLiteral("zahlen"),
                      QStringLiteral("INSERT INTO zahlen SELECT i, 'N' || i FROM generate_series(1, %1) i; ANALYZE zahlen").arg(Rows));
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_files.reset();
    }

    // Each row: the steps from the first row, and the current row, the selection and the top row
    // they end on (an empty top: wherever the current row is shown).
    void interactions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("top");
        struct Case
        {
            const char *name;
            QStringList steps;
            const char *current, *selection, *top;
        };
        const Case cases[] = {
            {"arrows", {"Down", "Down", "Down", "Up"}, "2", "2", "0"},
            {"up at the first row", {"Up"}, "0", "0", "0"},
            {"pages down", {"PgDown", "PgDown"}, "P+P", "P+P", "P+P"},
            {"a page up at the start", {"Down", "PgUp"}, "0", "0", "0"},
            {"Ctrl+End", {"Ctrl+End"}, "END", "END", "END-P+1"},
            {"Ctrl+End, Ctrl+Home", {"Ctrl+End", "Ctrl+Home"}, "0", "0", "0"},
            {"Ctrl+End, Up, a page up", {"Ctrl+End", "Up", "PgUp"}, "END-1-P", "END-1-P", "END-P-P+1"},
            {"down at the last row", {"Ctrl+End", "Down"}, "END", "END", "END-P+1"},
            {"Shift+Down", {"Shift+Down", "Shift+Down", "Shift+Down"}, "3", "0:3", "0"},
            {"Shift+Down, Shift+Up", {"Down", "Shift+Down", "Shift+Down", "Shift+Up"}, "2", "1:2", "0"},
            {"Shift+PgDown across screens", {"Shift+PgDown", "Shift+PgDown"}, "P+P", "0:P+P", "P+P"},
            {"Shift+Ctrl+End", {"Down", "Shift+Ctrl+End"}, "END", "1:END", "END-P+1"},
            {"Ctrl+Down moves alone, Ctrl+Space selects", {"Ctrl+Down", "Ctrl+Down", "Ctrl+Space"}, "2", "0,2", "0"},
            {"Ctrl+A", {"Down", "Ctrl+A"}, "1", "0:END", "0"},
            {"Ctrl+A, then a move", {"Ctrl+A", "Down"}, "1", "1", "0"},
            {"a click", {"click 3"}, "3", "3", "0"},
            {"a click, a Shift click", {"click 2", "shift-click 5"}, "5", "2:5", "0"},
            {"Ctrl clicks", {"click 2", "ctrl-click 4", "ctrl-click 6", "ctrl-click 2"}, "2", "4,6", "0"},
            {"a Ctrl click, then a Shift click", {"click 1", "ctrl-click 4", "shift-click 6"}, "6", "1,4:6", "0"},
            {"a Shift click at the end", {"Ctrl+End", "shift-click 0"}, "END-P+1", "END-P+1:END", "END-P+1"},
            {"a right click on the selection keeps it", {"click 1", "shift-click 3", "right-click 2"}, "2", "1:3", "0"},
            {"the wheel", {"click 1", "wheel 10"}, "1", "1", "30"},
            {"the wheel, then a key", {"click 1", "wheel 10", "Down"}, "2", "2", "2"},
            {"the wheel up at the end", {"Ctrl+End", "wheel -2"}, "END", "END", "END-P-5"},
            {"the thumb to the middle, a click", {"thumb 0.5", "click 2"}, "TOP+2", "TOP+2", ""},
            {"the thumb to the end", {"thumb 1.2"}, "0", "0", "END-P+1"},
            {"the thumb, then a Shift click", {"click 1", "thumb 0.5", "shift-click 0"}, "TOP", "1:TOP", ""},
            {"a drag", {"drag 1 4"}, "4", "1:4", "0"},
            {"a drag held below the rows", {"drag-below 2"}, "CUR", "2:CUR", "CUR-P+1"},
            {"Tab past a row's end", {"End", "Tab"}, "1", "1", "0"},
            {"the data set moves elsewhere", {"click 2", "record 1500000"}, "1499999", "1499999", ""},
            {"the data set moves, Shift+Down", {"record 1500000", "Shift+Down"}, "1500000", "1499999:1500000", ""},
        };
        for (const char *kind : {"table file", "table file query", "server", "server query"}) {
            for (const Case &c : cases) {
                // A query's result is read on meanwhile: the end of the scroll bar moves on.
                if (QByteArray(kind).endsWith("query") && QByteArray(c.name) == "the thumb to the end")
                    continue;
                QTest::addRow("%s: %s", kind, c.name) << QString::fromLatin1(kind) << c.steps << QString::fromLatin1(c.current)
                                                      << QString::fromLatin1(c.selection) << QString::fromLatin1(c.top);
            }
        }
    }

    void interactions()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, steps);
        QFETCH(QString, current);
        QFETCH(QString, selection);
        QFETCH(QString, top);
        BoxRecorder boxes(*m_application);
        auto grid = gridOf(db(kind), kind);
        const bool query = kind.endsWith(QLatin1String("query"));
        if (!query)
            QCOMPARE(grid->grid->RowCount(), Rows);
        QCOMPARE(grid->grid->CurrentRow(), 0);
        for (const QString &step : steps) {
            take(*grid, step);
            if (!query)
                QTRY_VERIFY(!grid->data->Reading());
        }
        const TDBGrid &shown = *grid->grid;
        QCOMPARE(shown.CurrentRow(), rowOf(current, shown));
        QCOMPARE(selectionOf(shown), expectedSelection(selection, shown));
        QCOMPARE(grid->data->RecNo(), qint64(shown.CurrentRow()) + 1);
        if (!top.isEmpty())
            QCOMPARE(shown.TopRow(), rowOf(top, shown));
        else
            QVERIFY(shown.CurrentRow() >= shown.TopRow() && shown.CurrentRow() < shown.TopRow() + shown.PageRows());
        checkPainted(shown);
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : qPrintable(boxes.boxes.front().Text));
    }

    // Ctrl+End on a server's result still being read shows its last rows at once, numbered as
    // reading every row numbers them, while the result reads on to its end; a query the server
    // will not have as a cursor's runs as before.
    void serverResultReachesItsEndAtOnce_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("last"); // what a full read ends on, by the server
        QTest::newRow("all rows") << "SELECT * FROM zahlen.db ORDER BY \"Nr\"" << "SELECT \"Name\" FROM zahlen ORDER BY \"Nr\" DESC LIMIT 1";
        QTest::newRow("in an order of the server's") << "SELECT \"Nr\", md5(\"Name\") AS h FROM zahlen.db ORDER BY 2"
                                                     << "SELECT md5(\"Name\") FROM zahlen ORDER BY 1 DESC LIMIT 1";
        QTest::newRow("with a parameter") << "SELECT * FROM zahlen.db WHERE \"Nr\" > :ab ORDER BY \"Nr\""
                                          << "SELECT \"Name\" FROM zahlen ORDER BY \"Nr\" DESC LIMIT 1";
    }

    void serverResultReachesItsEndAtOnce()
    {
        QFETCH(QString, sql);
        QFETCH(QString, last);
        BoxRecorder boxes(*m_application);
        Grid grid(*m_server, true, sql);
        TDBGrid *shown = grid.grid;
        take(grid, QStringLiteral("Ctrl+End"));
        QVERIFY(grid.data->Reading());
        const int rows = sql.contains(QLatin1String(":ab")) ? Rows - 10 : Rows;
        QCOMPARE(shown->RowCount(), rows);
        QCOMPARE(shown->CurrentRow(), rows - 1);
        const QString expected = m_server->read(QStringLiteral("zahlen"), last);
        QCOMPARE(shown->CellText(rows - 1, 1), expected);
        checkPainted(*shown, !sql.contains(QLatin1String("md5")) && !sql.contains(QLatin1String(":ab")));
        // Read on to its end, the result keeps its rows and their numbers.
        QTRY_VERIFY_WITH_TIMEOUT(!grid.data->Reading(), 60000);
        QCOMPARE(shown->RowCount(), rows);
        QCOMPARE(grid.data->RecNo(), rows);
        QCOMPARE(grid.data->Fields(1)->AsString(), expected);
        take(grid, QStringLiteral("Ctrl+Home"));
        QCOMPARE(shown->CurrentRow(), 0);
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : qPrintable(boxes.boxes.front().Text));
    }

    // A cell being edited keeps its record when the rows on screen move under it (the wheel, the
    // thumb, a key that leaves the cell): the text typed is written to the record it was typed
    // into, and no other.
    void anEditStaysWithItsRecord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("away");
        for (const char *kind : {"table file", "server"}) {
            for (const char *away : {"wheel -3", "thumb 0.3", "Ctrl+Home"})
                QTest::addRow("%s: %s", kind, away) << QString::fromLatin1(kind) << QString::fromLatin1(away);
        }
    }

    void anEditStaysWithItsRecord()
    {
        QFETCH(QString, kind);
        QFETCH(QString, away);
        BoxRecorder boxes(*m_application);
        auto grid = gridOf(db(kind), kind);
        take(*grid, QStringLiteral("Ctrl+End"));
        take(*grid, QStringLiteral("Up"));
        take(*grid, QStringLiteral("Right"));
        QTest::keyClick(grid->grid, 'N');
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("eu"));
        const QString typed = editor->text();
        QVERIFY(typed.endsWith(QLatin1String("Neu")));
        take(*grid, away);
        QTRY_VERIFY(!grid->data->Reading());
        QTRY_COMPARE(QApplication::focusWidget(), grid->grid);
        const QString written = QStringLiteral("SELECT \"Name\" FROM zahlen WHERE \"Nr\" = %1");
        QCOMPARE(db(kind).read(QStringLiteral("zahlen"), written.arg(Rows - 1)), typed);
        const int other = grid->grid->TopRow() + 1;
        QCOMPARE(db(kind).read(QStringLiteral("zahlen"), written.arg(other + 1)), QStringLiteral("N%1").arg(other + 1));
        QCOMPARE(grid->grid->CellText(Rows - 2, 1), typed);
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : qPrintable(boxes.boxes.front().Text));
        db(kind).run(QStringLiteral("zahlen"), QStringLiteral("UPDATE zahlen SET \"Name\" = 'N%1' WHERE \"Nr\" = %1").arg(Rows - 1));
    }

    // Ctrl+C copies the rows selected, those off screen too, and no others, in order.
    void copiesTheRowsSelectedOffScreen_data() { addKinds(); QTest::newRow("table file") << "table file"; QTest::newRow("server") << "server"; }
    void copiesTheRowsSelectedOffScreen()
    {
        QFETCH(QString, kind);
        auto grid = gridOf(db(kind), kind);
        for (const char *step : {"record 999990", "Shift+PgDown", "Shift+PgDown", "wheel 10", "ctrl-click 3", "Ctrl+C"})
            take(*grid, QLatin1String(step));
        const int top = grid->grid->TopRow();
        const int last = 999989 + 2 * grid->grid->PageRows();
        QCOMPARE(selectionOf(*grid->grid), QStringLiteral("999989:%1,%2").arg(last).arg(top + 3));
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + (last - 999989 + 1) + 1);
        QCOMPARE(lines.front(), QStringLiteral("Nr\tName"));
        QCOMPARE(lines.at(1), QStringLiteral("999990\tN999990"));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("%1\tN%1").arg(last + 1));
        QCOMPARE(lines.back(), QStringLiteral("%1\tN%1").arg(top + 4));
    }

    // A double click on a column's border fits it to the rows on screen, wherever they are.
    void aColumnFitsTheRowsOnScreen()
    {
        auto grid = gridOf(*m_files, QStringLiteral("table file"));
        TDBGrid *shown = grid->grid;
        const QFontMetrics cells = shown->fontMetrics();
        const int wide = cells.horizontalAdvance(QStringLiteral("N%1").arg(Rows));
        const int narrow = cells.horizontalAdvance(QStringLiteral("N1"));
        take(*grid, QStringLiteral("Ctrl+End"));
        shown->setColumnWidth(1, 5);
        emit shown->horizontalHeader()->sectionHandleDoubleClicked(1);
        QVERIFY2(shown->columnWidth(1) >= wide && shown->columnWidth(1) <= wide + 30, qPrintable(QString::number(shown->columnWidth(1))));
        take(*grid, QStringLiteral("Ctrl+Home"));
        emit shown->horizontalHeader()->sectionHandleDoubleClicked(1);
        QVERIFY2(shown->columnWidth(1) < wide, qPrintable(QString::number(shown->columnWidth(1))));
        QVERIFY(shown->columnWidth(1) >= narrow);
    }

    // The column titles look the same whether the selected row is on screen or scrolled away.
    void titlesStayAsTheyAre()
    {
        auto grid = gridOf(*m_files, QStringLiteral("table file"));
        QHeaderView *titles = grid->grid->horizontalHeader();
        const QImage withSelection = titles->grab().toImage();
        take(*grid, QStringLiteral("wheel 10"));
        QVERIFY(!grid->grid->Selection().contains(grid->grid->TopRow()));
        QCOMPARE(titles->grab().toImage(), withSelection);
    }

    // A grid on a window that is not shown counts nothing; shown, it stands on its data set's
    // record, wherever another control moved it meanwhile.
    void aHiddenGridFollowsOnceShown()
    {
        QWidget window;
        auto table = m_files->open(QStringLiteral("zahlen"));
        TDataSource source;
        source.SetDataSet(table.get());
        auto *grid = new TDBGrid(&window);
        grid->SetDataSource(&source);
        window.resize(420, 300);
        grid->resize(420, 300);
        table->SetRecNo(1234567);
        QCOMPARE(grid->RowCount(), 0);
        QCOMPARE(grid->model()->rowCount(), 0);
        window.show();
        QTRY_VERIFY(!table->Reading());
        QCOMPARE(grid->RowCount(), Rows);
        QCOMPARE(grid->CurrentRow(), 1234566);
        QVERIFY(grid->TopRow() <= 1234566 && 1234566 < grid->TopRow() + grid->PageRows());
        QCOMPARE(selectionOf(*grid), QStringLiteral("1234566"));
        checkPainted(*grid);
    }
};

PLATFORM_TEST_MAIN(tst_Grid)
#include "tst_grid.moc"
