// table_view.cpp — which rows are in view, recycling, and row taps.
#include "engine/table_view.h"

#include <algorithm>

#include "engine/log.h"

namespace engine {
namespace {

// Most rows a table takes from its data source; more is a fault in the data source.
constexpr unsigned kMaxTableRows = 100000;

}  // namespace

// TableViewCell

TableViewCell* TableViewCell::create() {
    auto* c = new TableViewCell();
    if (!c->init()) {
        delete c;
        return nullptr;
    }
    c->autorelease();
    return c;
}

bool TableViewCell::init() {
    return Node::init();
}

// TableView

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize) {
    auto* t = new TableView();
    if (!t->initWithViewSize(dataSource, viewSize)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

TableView::~TableView() = default;

bool TableView::initWithViewSize(TableViewDataSource* dataSource, const Size& viewSize) {
    if (!ScrollView::initWithViewSize(viewSize, nullptr)) return false;
    setDirection(ScrollViewDirection::Vertical);
    dataSource_ = dataSource;
    return true;
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    tableDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
}

void TableView::setVerticalFillOrder(TableViewFillOrder order) {
    if (fillOrder_ == order) return;
    fillOrder_ = order;
    // Row positions depend on the order, so loaded rows are laid out anew, which also scrolls back
    // to the content's top. Before the first load there is nothing to redo.
    if (!sizes_.empty()) reloadData();
}

void TableView::reloadData() {
    endHighlight();
    // recycle() erases from inUse_, so the loop walks a copy. The cells reach the pool before the
    // data source is asked for rows, so it can dequeue them.
    for (TableViewCell* cell : std::vector<TableViewCell*>(inUse_)) recycle(cell);
    sizes_.clear();
    starts_.clear();
    totalHeight_ = 0;
    if (dataSource_) {
        unsigned count = dataSource_->numberOfCells(this);
        if (count > kMaxTableRows) {
            ENGINE_LOGW("TableView: %u rows asked for, showing the first %u", count, kMaxTableRows);
            count = kMaxTableRows;
        }
        sizes_.reserve(count);
        starts_.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            Size s = dataSource_->tableCellSizeForIndex(this, i);
            // Negative heights, and NaN given this argument order, become 0. That keeps starts_
            // from ever decreasing, which the binary searches in didScroll() rely on.
            s.height = std::max(0.0f, s.height);
            starts_.push_back(totalHeight_);
            sizes_.push_back(s);
            totalHeight_ += s.height;
        }
    }
    setContainerSize(Size(getViewSize().width, totalHeight_));
    // The content's top in view; this also fills the rows in view.
    setContentOffset(minContainerOffset());
}

Vec2 TableView::offsetForCellAtIndex(unsigned idx) const {
    if (idx >= sizes_.size()) return Vec2();
    // Node y grows upwards, so top-down rows are measured back from the total. With heights 40, 60
    // and 100, rows 0, 1 and 2 sit at y 160, 100 and 0; in the other order at 0, 40 and 100.
    if (fillOrder_ == TableViewFillOrder::TopDown)
        return Vec2(0, totalHeight_ - starts_[idx] - sizes_[idx].height);
    return Vec2(0, starts_[idx]);
}

void TableView::placeCell(TableViewCell* cell, unsigned idx) {
    cell->setIdx(idx);
    cell->setIgnoreAnchorPointForPosition(false);
    cell->setAnchorPoint({0, 0});
    cell->setPosition(offsetForCellAtIndex(idx));
}

void TableView::recycle(TableViewCell* cell) {
    // The highlight ends first, so the delegate hears of it while the cell is still in its row.
    if (touched_.get() == cell) endHighlight();
    // Removal from the parent could drop the last reference; this one holds the cell until the
    // pool has it.
    RefPtr<TableViewCell> keep(cell);
    if (tableDelegate_) tableDelegate_->cellWillRecycle(this, cell);
    std::erase(inUse_, cell);
    if (cell->getParent()) cell->removeFromParentAndCleanup(true);
    cell->reset();
    freed_.push_back(cell);
}

TableViewCell* TableView::dequeueCell() {
    if (freed_.empty()) return nullptr;
    RefPtr<TableViewCell> cell = freed_.front();
    freed_.erase(freed_.begin());
    // Whoever dequeues it keeps it (by adding it to us) or lets the pool have it.
    cell->retain();
    cell->autorelease();
    return cell.get();
}

TableViewCell* TableView::cellAtIndex(unsigned idx) const {
    for (TableViewCell* cell : inUse_) {
        if (cell->getIdx() == idx) return cell;
    }
    return nullptr;
}

std::vector<TableViewCell*> TableView::getCellsInUse() const {
    return inUse_;
}

void TableView::updateCellAtIndex(unsigned idx) {
    if (!dataSource_ || idx >= sizes_.size()) return;
    if (TableViewCell* old = cellAtIndex(idx)) {
        // The old cell joins the pool before the data source is asked, so with an otherwise empty
        // pool dequeueCell() hands it straight back.
        recycle(old);
    } else {
        return;  // not in view: it is asked for when it scrolls in
    }
    TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
    if (!cell) return;
    placeCell(cell, idx);
    if (cell->getParent() != getContainer()) {
        if (cell->getParent()) cell->removeFromParentAndCleanup(false);
        getContainer()->addChild(cell);
    }
    inUse_.insert(std::upper_bound(inUse_.begin(), inUse_.end(), idx,
                                   [](unsigned i, const TableViewCell* c) { return i < c->getIdx(); }),
                  cell);
}

void TableView::didScroll() {
    // Adding cells or calling the data source could lead back here; the flag makes such nested
    // calls return at once.
    if (updating_ || !getContainer()) return;
    updating_ = true;
    // The rows in view, as distances from the content's start.
    const float viewH = getViewSize().height;
    const float offY = getContentOffset().y;
    float lo = -offY, hi = -offY + viewH;
    // With a total of 1000, a view 300 high and an offset of -700, the top-down rows in view span
    // 0 to 300; the other order gives 700 to 1000.
    if (fillOrder_ == TableViewFillOrder::TopDown) {
        lo = totalHeight_ + offY - viewH;
        hi = totalHeight_ + offY;
    }
    // First row ending past lo; last row starting before hi.
    const size_t n = sizes_.size();
    // Row ends grow with the index, so both searches are binary.
    size_t first = 0, past = n;
    while (first < past) {
        const size_t mid = (first + past) / 2;
        // A row that ends exactly at lo is out of view, and so is one that starts exactly at hi.
        // With no rows, first and last are both 0.
        if (starts_[mid] + sizes_[mid].height <= lo) {
            first = mid + 1;
        } else {
            past = mid;
        }
    }
    size_t last = static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), hi) - starts_.begin());
    // [first, last) are in view.
    for (TableViewCell* cell : std::vector<TableViewCell*>(inUse_)) {
        // Rows that left the view are recycled before new ones are requested, so their cells can
        // be reused in the same pass.
        if (cell->getIdx() < first || cell->getIdx() >= last) recycle(cell);
    }
    for (size_t i = first; i < last && dataSource_; ++i) {
        const auto idx = static_cast<unsigned>(i);
        // Rows without height are never requested here; rows already shown keep their cell. A null
        // from the data source leaves a gap that the next call tries to fill.
        if (sizes_[i].height <= 0 || cellAtIndex(idx)) continue;
        TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
        if (!cell) continue;
        placeCell(cell, idx);
        if (cell->getParent() != getContainer()) {
            if (cell->getParent()) cell->removeFromParentAndCleanup(false);
            getContainer()->addChild(cell);
        }
        inUse_.insert(std::upper_bound(inUse_.begin(), inUse_.end(), idx,
                                       [](unsigned a, const TableViewCell* c) { return a < c->getIdx(); }),
                      cell);
    }
    updating_ = false;
}

TableViewCell* TableView::cellAtPoint(const Touch* touch) const {
    if (!getContainer()) return nullptr;
    const Vec2 p = getContainer()->convertTouchToNodeSpace(touch);
    for (TableViewCell* cell : inUse_) {
        const unsigned idx = cell->getIdx();
        if (idx >= sizes_.size()) continue;
        if (Rect(offsetForCellAtIndex(idx), sizes_[idx]).containsPoint(p)) return cell;
    }
    return nullptr;
}

void TableView::endHighlight() {
    if (!touched_) return;
    // touched_ is cleared before the delegate is called, so a delegate that reloads the table does
    // not get a second call; the local reference keeps the cell alive meanwhile.
    RefPtr<TableViewCell> cell = touched_;
    touched_.reset();
    if (tableDelegate_) tableDelegate_->cellUnhighlighted(this, cell.get());
}

bool TableView::touchBegan(Touch* touch) {
    if (!ScrollView::touchBegan(touch)) return false;
    touched_ = cellAtPoint(touch);
    if (touched_ && tableDelegate_) tableDelegate_->cellHighlighted(this, touched_.get());
    return true;
}

void TableView::touchMoved(Touch* touch) {
    ScrollView::touchMoved(touch);
    if (touched_ && isTouchMoved()) endHighlight();
}

void TableView::touchEnded(Touch* touch) {
    RefPtr<TableViewCell> cell = touched_;
    // A tap needs the finger to lift over the cell it began on, without a drag. It is judged
    // before the base class ends the gesture, which may change what is read here.
    const bool tap = cell && !isTouchMoved() && cellAtPoint(touch) == cell.get();
    ScrollView::touchEnded(touch);
    // Unhighlighting comes before cellTouched(), and the local cell holds the reference that
    // touched_ gives up.
    endHighlight();
    if (tap && tableDelegate_) tableDelegate_->cellTouched(this, cell.get());
}

void TableView::touchCancelled(Touch* touch) {
    ScrollView::touchCancelled(touch);
    endHighlight();
}

}  // namespace engine
