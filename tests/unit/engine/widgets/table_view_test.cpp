// Table views: which rows the data source is asked for, recycling while scrolling, fill order, taps.
#include <gtest/gtest.h>

#include <map>

#include "engine/table_view.h"
#include "widgets_fixture.h"

using namespace engine;
using namespace widgetstest;

namespace {

constexpr float kRowHeight = 20;

// Counts every question and event; builds rows from dequeued cells when it can.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(unsigned count) : count_(count) {}
    unsigned numberOfCells(TableView*) override {
        ++countAsked;
        return count_;
    }
    Size cellSizeForTable(TableView*) override { return {200, kRowHeight}; }
    TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) override {
        asked.push_back(idx);
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
            ++created;
        }
        cell->setContentSize({200, kRowHeight});
        return cell;
    }
    void cellTouched(TableView*, TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
    void cellHighlighted(TableView*, TableViewCell*) override { ++highlighted; }
    void cellUnhighlighted(TableView*, TableViewCell*) override { ++unhighlighted; }
    void cellWillRecycle(TableView*, TableViewCell*) override { ++recycled; }
    void scrollViewDidScroll(ScrollView*) override { ++scrolled; }

    std::vector<unsigned> asked;
    std::vector<unsigned> touched;
    int countAsked = 0, created = 0, recycled = 0, highlighted = 0, unhighlighted = 0, scrolled = 0;

private:
    unsigned count_;
};

std::vector<unsigned> indicesInUse(const TableView* t) {
    std::vector<unsigned> v;
    for (TableViewCell* c : t->getCellsInUse()) v.push_back(c->getIdx());
    return v;
}

// The world y of a row's lower edge.
float worldBottom(const TableView* t, unsigned idx) {
    TableViewCell* c = t->cellAtIndex(idx);
    return c ? c->convertToWorldSpace({0, 0}).y : -1;
}

}  // namespace

class TableViewTest : public WidgetsTest {
protected:
    // A 200 x 100 view with its lower-left corner at (100, 100): five rows fit.
    TableView* makeTable(Rows* rows, TableViewFillOrder order) {
        TableView* t = TableView::create(rows, {200, 100});
        t->setDelegate(rows);
        t->setVerticalFillOrder(order);
        t->setPosition(100, 100);
        scene->addChild(t);
        t->reloadData();
        return t;
    }
};

TEST_F(TableViewTest, asks_only_for_the_rows_in_view_and_recycles_them_while_scrolling) {
    Rows rows(20);
    TableView* t = makeTable(&rows, TableViewFillOrder::TopDown);
    EXPECT_EQ(rows.countAsked, 1);
    EXPECT_EQ(rows.asked, (std::vector<unsigned>{0, 1, 2, 3, 4}));
    EXPECT_EQ(t->getContainerSize().height, 400);

    // Drag the content up by 40 points (after the 7-point slop): rows 2..6 in view.
    touches()->touchBegan(0, {200, 150});
    touches()->touchMoved(0, {200, 160});
    touches()->touchMoved(0, {200, 200});
    touches()->touchEnded(0, {200, 200});
    EXPECT_EQ(indicesInUse(t), (std::vector<unsigned>{2, 3, 4, 5, 6}));
    EXPECT_EQ(rows.asked, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rows.recycled, 2);
    EXPECT_EQ(rows.created, 5);  // the two new rows reused the recycled cells
    EXPECT_GT(rows.scrolled, 0);

    // A half row: both partly shown rows exist.
    t->setContentOffset({0, t->getContentOffset().y + 10});
    EXPECT_EQ(indicesInUse(t), (std::vector<unsigned>{2, 3, 4, 5, 6, 7}));

    // Dragging far past the end stops at the last row.
    touches()->touchBegan(0, {200, 150});
    touches()->touchMoved(0, {200, 160});
    touches()->touchMoved(0, {200, 900});
    touches()->touchEnded(0, {200, 900});
    EXPECT_EQ(t->getContentOffset().y, 0);
    EXPECT_EQ(indicesInUse(t), (std::vector<unsigned>{15, 16, 17, 18, 19}));
    EXPECT_LE(rows.created, 6);

    // Reload recycles what is shown and asks again.
    rows.asked.clear();
    t->reloadData();
    EXPECT_EQ(rows.countAsked, 2);
    EXPECT_EQ(rows.asked, (std::vector<unsigned>{0, 1, 2, 3, 4}));
}

TEST_F(TableViewTest, bottom_up_puts_row_zero_at_the_bottom) {
    // Twenty rows, scrolled to the content's bottom, as the chat does with its newest row 0.
    Rows many(20);
    TableView* t = makeTable(&many, TableViewFillOrder::BottomUp);
    EXPECT_EQ(worldBottom(t, 19), 180);  // the content's top shows first: the highest row at the top
    t->setContentOffset({0, 0});
    EXPECT_EQ(worldBottom(t, 0), 100);
    EXPECT_EQ(worldBottom(t, 4), 180);
    EXPECT_EQ(t->cellAtIndex(5), nullptr);

    // Three rows in a view for five: they sit at the top, row 0 the lowest of them.
    SetUp();
    Rows few(3);
    TableView* s = makeTable(&few, TableViewFillOrder::BottomUp);
    EXPECT_EQ(worldBottom(s, 2), 180);
    EXPECT_EQ(worldBottom(s, 0), 140);

    SetUp();
    Rows down(3);
    TableView* d = makeTable(&down, TableViewFillOrder::TopDown);
    EXPECT_EQ(worldBottom(d, 0), 180);
    EXPECT_EQ(worldBottom(d, 2), 140);
}

TEST_F(TableViewTest, a_tap_reports_the_row_under_it_and_a_drag_reports_none) {
    Rows rows(20);
    TableView* t = makeTable(&rows, TableViewFillOrder::TopDown);
    tap({150, 195});  // top row
    tap({150, 145});  // y 140..160 from the top: row 2
    EXPECT_EQ(rows.touched, (std::vector<unsigned>{0, 2}));
    EXPECT_EQ(rows.highlighted, 2);
    EXPECT_EQ(rows.unhighlighted, 2);

    touches()->touchBegan(0, {150, 145});
    touches()->touchMoved(0, {150, 175});
    touches()->touchEnded(0, {150, 175});
    EXPECT_EQ(rows.touched.size(), 2u);
    EXPECT_EQ(rows.unhighlighted, 3);

    tap({150, 50});  // outside the view
    EXPECT_EQ(rows.touched.size(), 2u);

    t->setTouchEnabled(false);
    tap({150, 195});
    EXPECT_EQ(rows.touched.size(), 2u);
}

TEST_F(TableViewTest, a_modal_cover_keeps_the_table_still) {
    Rows rows(20);
    TableView* t = makeTable(&rows, TableViewFillOrder::TopDown);
    scene->addChild(Cover::create());
    const Vec2 before = t->getContentOffset();
    touches()->touchBegan(0, {150, 150});
    touches()->touchMoved(0, {150, 200});
    touches()->touchEnded(0, {150, 200});
    tap({150, 195});
    EXPECT_EQ(t->getContentOffset(), before);
    EXPECT_TRUE(rows.touched.empty());
}

TEST_F(TableViewTest, animated_offset_arrives_after_its_duration) {
    Rows rows(20);
    TableView* t = makeTable(&rows, TableViewFillOrder::BottomUp);
    // One row below the end, then slide back to the end (the chat's way of showing a new message).
    t->setContentOffset({0, kRowHeight});
    t->setContentOffset({0, 0}, true);
    EXPECT_TRUE(t->isAnimating());
    director->tick(0.05f);
    director->tick(0.05f);
    EXPECT_GT(t->getContentOffset().y, 0);
    ticks(2, 0.05f);
    EXPECT_FALSE(t->isAnimating());
    EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));
    EXPECT_NE(t->cellAtIndex(0), nullptr);
}
