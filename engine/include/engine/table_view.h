// table_view.h — a vertical list of rows on a scroll view, asking a data source only for the rows it
// shows.
//
// Rows ("cells") are nodes the data source builds or refills on request (tableCellAtIndex); a row
// that scrolls out of view is taken off the table and kept for reuse (dequeueCell hands it back), so
// only the rows in view exist. Fill order: top-down puts row 0 at the top of the content; bottom-up
// puts row 0 at the bottom (so the highest index is at the top). reloadData asks for the row count
// and sizes again, recycles every row, and shows the content from its top. A tap on a row (a touch
// that did not become a drag and ends on the row it began on) reports that row. Main thread only.
#pragma once

#include <vector>

#include "engine/scroll_view.h"

namespace engine {

class TableView;

// Index of a cell that is not in use.
constexpr unsigned kInvalidCellIndex = 0xffffffffu;

class TableViewCell : public Node {
public:
    static TableViewCell* create();
    bool init() override;
    unsigned getIdx() const { return idx_; }
    void setIdx(unsigned idx) { idx_ = idx; }
    // Back to no index; called when the cell is recycled.
    virtual void reset() { idx_ = kInvalidCellIndex; }

protected:
    TableViewCell() = default;

private:
    unsigned idx_ = kInvalidCellIndex;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual unsigned numberOfCells(TableView* table) = 0;
    // The size of every row, unless tableCellSizeForIndex says otherwise.
    virtual Size cellSizeForTable(TableView*) { return Size(); }
    virtual Size tableCellSizeForIndex(TableView* table, unsigned /*idx*/) { return cellSizeForTable(table); }
    // A cell for the row: a dequeued one refilled, or a new one (autoreleased; the table keeps it).
    virtual TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void cellTouched(TableView*, TableViewCell*) {}
    virtual void cellHighlighted(TableView*, TableViewCell*) {}
    virtual void cellUnhighlighted(TableView*, TableViewCell*) {}
    virtual void cellWillRecycle(TableView*, TableViewCell*) {}
};

enum class TableViewFillOrder { TopDown, BottomUp };

class TableView : public ScrollView {
public:
    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize);
    ~TableView() override;
    bool initWithViewSize(TableViewDataSource* dataSource, const Size& viewSize);

    // Neither is owned; clear both before they go away.
    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDataSource* getDataSource() const { return dataSource_; }
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* getDelegate() const { return tableDelegate_; }
    void setVerticalFillOrder(TableViewFillOrder order);
    TableViewFillOrder getVerticalFillOrder() const { return fillOrder_; }

    void reloadData();
    // Asks the data source again for the row, when it is in view.
    void updateCellAtIndex(unsigned idx);
    // A recycled cell, or null when there is none.
    TableViewCell* dequeueCell();
    // The cell showing the row, or null when it is not in view.
    TableViewCell* cellAtIndex(unsigned idx) const;
    unsigned getNumberOfCells() const { return static_cast<unsigned>(sizes_.size()); }
    // The cells in view, in index order.
    std::vector<TableViewCell*> getCellsInUse() const;
    // Where the row's lower-left corner sits in the container.
    Vec2 offsetForCellAtIndex(unsigned idx) const;

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;

protected:
    TableView() = default;
    void didScroll() override;

private:
    void recycle(TableViewCell* cell);
    void placeCell(TableViewCell* cell, unsigned idx);
    TableViewCell* cellAtPoint(const Touch* touch) const;
    void endHighlight();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    TableViewFillOrder fillOrder_ = TableViewFillOrder::BottomUp;
    std::vector<Size> sizes_;
    // Distance of each row's near edge from the content's start (its top for top-down, else its bottom).
    std::vector<float> starts_;
    float totalHeight_ = 0;
    std::vector<TableViewCell*> inUse_;  // children of the container, sorted by index
    std::vector<RefPtr<TableViewCell>> freed_;
    RefPtr<TableViewCell> touched_;
    bool updating_ = false;
};

}  // namespace engine
