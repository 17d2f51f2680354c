/*
 * Presents list and table views to screen readers as a table of cells. ItemViewTable stands for
 * the view and builds an ItemCell when a child is asked for, keeping its accessible id in a hash
 * under the child's logical number, row by row. Cells follow their model row through a persistent
 * index, so a cached cell is compared with its place before it is handed out again, and
 * modelChange() clears out those that no longer fit. A list is treated as a table with one column,
 * whichever model column it shows. Actions on a cell are deferred to the event loop and checked
 * again there.
 */
#include "common/accessibleitemviews.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWindow>

namespace {

QAccessibleInterface* interfaceOf(QObject* object) {
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// Deletes a cell interface unless it is gone already.
void drop(QAccessible::Id id) {
    if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
}

QWindow* windowOf(const QWidget* widget) {
    // The handle is null as long as the top-level widget has no native window, so callers may get
    // null for a living view.
    return widget && widget->window() ? widget->window()->windowHandle() : nullptr;
}

// One row of a list, or one cell of a table. It holds its view weakly and its row as a persistent
// index: when either goes, the cell is invalid and answers nothing.
class ItemCell : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    ItemCell(QAbstractItemView* view, const QModelIndex& index, QAccessible::Role role)
        : m_view(view), m_index(index), m_role(role) {}

    // Null once the view is being destroyed, before its widget part is: its item view part is gone.
    QAbstractItemView* view() const { return qobject_cast<QAbstractItemView*>(m_view.data()); }
    const QPersistentModelIndex& index() const { return m_index; }

    // A row no longer under the view's root (another folder shown) is gone for a reader too.
    bool isValid() const override {
        QAbstractItemView* view = this->view();
        // The model is compared as well, because a view can be given another model while the old
        // one, and the persistent index into it, live on.
        return view && view->model() && m_index.isValid() && m_index.model() == view->model() &&
               m_index.parent() == view->rootIndex();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return windowOf(view()); }

    QAccessible::Role role() const override { return m_role; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QRect place = view()->visualRect(m_index);
        // visualRect() is in viewport coordinates, so a row scrolled out of sight fails the
        // intersection: with a viewport 200 high, a row at y 240 is invisible. An empty rectangle
        // intersects nothing and counts as invisible too.
        if (!view()->isVisible() || !view()->viewport()->rect().intersects(place)) state.invisible = true;
        const Qt::ItemFlags flags = m_index.flags();
        if (!(flags & Qt::ItemIsEnabled) || !view()->isEnabled()) state.disabled = true;
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = view()->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = view()->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        if (QItemSelectionModel* selection = view()->selectionModel()) {
            state.selected = selection->isSelected(m_index);
            // This marks the view's current item, whether or not the view itself has the keyboard
            // focus.
            state.focused = selection->currentIndex() == m_index;
        }
        if (flags & Qt::ItemIsUserCheckable) {
            state.checkable = true;
            state.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        return state;
    }

    QRect rect() const override {
        if (!isValid()) return QRect();
        const QRect place = view()->visualRect(m_index);
        if (place.isEmpty()) return QRect();
        // The position is mapped through the viewport, not the view, because headers and frame
        // shift the viewport inside the view.
        return QRect(view()->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return QString();
        if (kind == QAccessible::Description) return m_index.data(Qt::AccessibleDescriptionRole).toString();
        if (kind != QAccessible::Name) return QString();
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        // The model's accessible text wins, and the displayed text serves as the name when there
        // is none.
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessibleInterface* parent() const override { return interfaceOf(view()); }

    // A row drawn by a widget has that widget as its one child.
    QAccessibleInterface* child(int index) const override { return index == 0 ? interfaceOf(rowWidget()) : nullptr; }
    int childCount() const override { return rowWidget() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compared by the widget behind the interface, as the child is the row widget's own
        // interface and not an ItemCell.
        return child && rowWidget() && child->object() == rowWidget() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* row = child(0);
        return row && row->rect().contains(x, y) ? row : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The casts matter: with several base classes each base lies at its own address, and the
        // caller turns the void pointer back into exactly the type it asked for.
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The table cell: a list's rows are its one column.
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // A list that shows model column 2 still reports column 0, matching the single column its
    // ItemViewTable announces.
    int columnIndex() const override { return m_role == QAccessible::ListItem ? 0 : m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    bool isSelected() const override {
        return isValid() && view()->selectionModel() && view()->selectionModel()->isSelected(m_index);
    }
    QAccessibleInterface* table() const override { return interfaceOf(view()); }

    // The action: what a click on the row does; and a check box's flip where the row has one.
    QStringList actionNames() const override {
        if (!isValid() || state().disabled) return {};
        QStringList names{pressAction()};
        if (m_index.flags() & Qt::ItemIsUserCheckable) names << toggleAction();
        return names;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void doAction(const QString& name) override {
        // An invalid or disabled cell offers no actions, so this one test also refuses those
        // cells, along with unknown names.
        if (!actionNames().contains(name)) return;
        // Posted as a click is: a slot that opens a modal dialog must not hold up the reader's call.
        const QPointer<QAbstractItemView> view = this->view();
        // The lambda takes copies and not this cell, which may be deleted before the timer fires.
        // The persistent index keeps pointing at the same row if others are inserted or removed
        // meanwhile.
        const QPersistentModelIndex index = m_index;
        const bool toggle = name == toggleAction();
        QTimer::singleShot(0, view, [view, index, toggle] {
            // Between request and execution the row may have been removed or the view given
            // another model; the action is then dropped.
            if (!view || !index.isValid() || index.model() != view->model()) return;
            if (toggle) {
                // A partially checked box counts as not checked, so the flip makes it checked.
                // Only the check state is written here: the current item stays and no click is
                // signalled.
                const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                view->model()->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return;
            }
            // The current index moves first, so that slots on pressed or clicked which read it
            // find this row. The signals follow in the order a mouse click gives them.
            view->setCurrentIndex(index);
            emit view->pressed(index);
            emit view->clicked(index);
        });
    }

private:
    QWidget* rowWidget() const { return isValid() ? view()->indexWidget(m_index) : nullptr; }

    // Held as a plain QObject so that view() can test with qobject_cast how much of the view still
    // exists.
    QPointer<QObject> m_view;
    QPersistentModelIndex m_index;
    QAccessible::Role m_role;
};

// A list or table view: its children are the cells under its root index, row by row.
class ItemViewTable : public QAccessibleObject, public QAccessibleTableInterface {
public:
    explicit ItemViewTable(QAbstractItemView* view) : QAccessibleObject(view) {}

    ~ItemViewTable() override {
        // The cells are registered with QAccessible under their ids and would otherwise stay there
        // after the table is gone.
        for (const QAccessible::Id id : qAsConst(m_cells)) drop(id);
    }

    // The second test fails once the view's destruction has passed its item view part, although
    // the object pointer may still be set.
    bool isValid() const override { return QAccessibleObject::isValid() && view(); }
    QWindow* window() const override { return windowOf(view()); }

    QAccessible::Role role() const override { return list() ? QAccessible::List : QAccessible::Table; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        state.invisible = !view()->isVisible();
        state.disabled = !view()->isEnabled();
        state.focusable = view()->focusPolicy() != Qt::NoFocus;
        state.focused = view()->hasFocus();
        state.multiSelectable = view()->selectionMode() == QAbstractItemView::MultiSelection;
        state.extSelectable = view()->selectionMode() == QAbstractItemView::ExtendedSelection;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return QString();
        if (kind == QAccessible::Description) return view()->accessibleDescription();
        if (kind == QAccessible::Name) return view()->accessibleName();
        return QString();
    }

    QRect rect() const override {
        if (!isValid() || !view()->isVisible()) return QRect();
        return QRect(view()->mapToGlobal(QPoint(0, 0)), view()->size());
    }

    QAccessibleInterface* parent() const override {
        QObject* above = isValid() ? view()->parent() : nullptr;
        // A combo box's list lies in a private container: the combo box is its parent for a reader.
        if (above && qstrcmp(above->metaObject()->className(), "QComboBoxPrivateContainer") == 0)
            above = above->parent();
        return interfaceOf(above);
    }

    // Only cells are counted as children. Headers are reached through columnDescription() and
    // rowDescription().
    int childCount() const override { return rowCount() * columnCount(); }

    QAccessibleInterface* child(int logical) const override {
        const int columns = columnCount();
        // A list whose model lacks the shown column has no columns, and the division below needs
        // at least one.
        if (logical < 0 || columns == 0) return nullptr;
        // With 3 columns, child 7 is row 2, column 1, as 2 * 3 + 1 = 7; logicalIndex() is the
        // inverse.
        return cellAt(logical / columns, logical % columns);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Cells are no QObjects, so the type is found with dynamic_cast. Null and interfaces of
        // another kind both end in -1.
        const auto* cell = dynamic_cast<const ItemCell*>(child);
        if (!cell || !isValid() || cell->view() != view() || !cell->isValid()) return -1;
        const QModelIndex index = cell->index();
        if (index.parent() != view()->rootIndex()) return -1;
        return logicalIndex(index.row(), list() ? 0 : index.column());
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (!isValid()) return nullptr;
        // indexAt() expects viewport coordinates, while the reader gives screen coordinates.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        if (!index.isValid() || index.parent() != view()->rootIndex()) return nullptr;
        return cellAt(index.row(), list() ? 0 : index.column());
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
    }

    // The table.
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
        // Two column numbers meet here: the reader's, which is 0 in a list, and the model's. For a
        // list showing model column 2, cell (4, 0) is model index (4, 2) and is cached under 4 * 1
        // + 0 = 4.
        const QModelIndex index = model()->index(row, list() ? listColumn() : column, view()->rootIndex());
        if (!index.isValid()) return nullptr;
        return cell(logicalIndex(row, column), index);
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override {
        if (column < 0 || column >= columnCount()) return QString();
        return model()->headerData(list() ? listColumn() : column, Qt::Horizontal).toString();
    }
    QString rowDescription(int row) const override {
        if (row < 0 || row >= rowCount() || list()) return QString();
        return model()->headerData(row, Qt::Vertical).toString();
    }
    int columnCount() const override {
        if (!model()) return 0;
        const int columns = model()->columnCount(view()->rootIndex());
        // A list has one column while its model column exists and none otherwise, which also makes
        // its child count 0.
        if (list()) return listColumn() < columns ? 1 : 0;
        return columns;
    }
    // The count comes from the model, so rows hidden in the view are included and keep their
    // numbers.
    int rowCount() const override { return model() ? model()->rowCount(view()->rootIndex()) : 0; }

    int selectedCellCount() const override { return selectedIndexes().size(); }
    int selectedColumnCount() const override { return selectedColumns().size(); }
    int selectedRowCount() const override { return selectedRows().size(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : selectedIndexes()) {
            if (QAccessibleInterface* found = cellAt(index.row(), list() ? 0 : index.column())) cells << found;
        }
        return cells;
    }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        if (!selection()) return columns;
        // Qt returns only columns selected in full. One selected cell in a table of several rows
        // and columns counts as a selected cell but as neither a selected row nor a selected
        // column.
        for (const QModelIndex& index : selection()->selectedColumns()) {
            if (index.parent() == view()->rootIndex()) columns << index.column();
        }
        return columns;
    }
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (!selection()) return rows;
        for (const QModelIndex& index : selection()->selectedRows(list() ? listColumn() : 0)) {
            if (index.parent() == view()->rootIndex()) rows << index.row();
        }
        return rows;
    }
    bool isColumnSelected(int column) const override {
        return selection() && selection()->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override {
        return selection() && selection()->isRowSelected(row, view()->rootIndex());
    }
    // The column is just a valid starting point; the Rows flag widens the selection to the whole
    // row. Selecting a column starts from row 0 in the same way, so it fails in an empty table.
    bool selectRow(int row) override { return select(row, 0, QItemSelectionModel::Rows, true); }
    bool selectColumn(int column) override { return select(0, column, QItemSelectionModel::Columns, true); }
    bool unselectRow(int row) override { return select(row, 0, QItemSelectionModel::Rows, false); }
    bool unselectColumn(int column) override { return select(0, column, QItemSelectionModel::Columns, false); }

    // Cells whose row went or moved are dropped; the rest stay, so a reader keeps what it holds.
    void modelChange(QAccessibleTableModelChangeEvent*) override {
        // The event's kind and range are not needed, since each cached cell is compared with the
        // model as it is now. erase() already returns the next entry, so the iterator advances
        // only when a cell is kept.
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            if (!standsAt(it.key(), it.value())) {
                drop(it.value());
                it = m_cells.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    QAbstractItemView* view() const { return qobject_cast<QAbstractItemView*>(object()); }
    QAbstractItemModel* model() const { return view() ? view()->model() : nullptr; }
    QItemSelectionModel* selection() const { return view() ? view()->selectionModel() : nullptr; }
    // Null for a table view, which makes it the test for list or table throughout this class.
    QListView* list() const { return qobject_cast<QListView*>(object()); }
    // To be called only where list() is not null, as it is not checked here.
    int listColumn() const { return list()->modelColumn(); }
    int logicalIndex(int row, int column) const { return row * columnCount() + column; }

    QModelIndexList selectedIndexes() const {
        QModelIndexList indexes;
        if (!selection()) return indexes;
        for (const QModelIndex& index : selection()->selectedIndexes()) {
            // A selection may span columns the list does not show: a fully selected row of a
            // three-column model yields three indexes, of which only the one in the list's column
            // is kept.
            if (index.parent() == view()->rootIndex() && (!list() || index.column() == listColumn())) indexes << index;
        }
        return indexes;
    }

    bool select(int row, int column, QItemSelectionModel::SelectionFlag whole, bool on) {
        if (!selection() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return false;
        // The selection model does not know the view's selection mode, so the mode has to be
        // respected here.
        if (view()->selectionMode() == QAbstractItemView::NoSelection) return false;
        const QModelIndex index = model()->index(row, list() ? listColumn() : column, view()->rootIndex());
        QItemSelectionModel::SelectionFlags flags = whole;
        if (!on)
            flags |= QItemSelectionModel::Deselect;
        else if (view()->selectionMode() == QAbstractItemView::SingleSelection)
            flags |= QItemSelectionModel::ClearAndSelect;
        else
            flags |= QItemSelectionModel::Select;
        selection()->select(index, flags);
        // True means that the request was passed to the selection model; refused requests have
        // returned false above.
        return true;
    }

    // Whether the cell cached under `logical` is still that child: valid, and at that row and column.
    bool standsAt(int logical, QAccessible::Id id) const {
        // The ids in the hash come only from cell(), which registers nothing but ItemCell, so the
        // downcast fits. An id whose interface was deleted elsewhere gives null.
        auto* cached = static_cast<ItemCell*>(QAccessible::accessibleInterface(id));
        if (!cached || !cached->isValid() || cached->view() != view()) return false;
        const int columns = columnCount();
        if (columns == 0 || logical / columns >= rowCount()) return false;
        const int column = list() ? listColumn() : logical % columns;
        // Logical numbers shift with the model. If a list loses row 0, the cell cached under 4 now
        // has its index at row 3, differs from row 4 and is stale. If a table grows from 3 to 4
        // columns, number 4 changes from (1, 1) to (1, 0), so that cell is stale too.
        return cached->index() == model()->index(logical / columns, column, view()->rootIndex());
    }

    QAccessibleInterface* cell(int logical, const QModelIndex& index) const {
        const auto cached = m_cells.constFind(logical);
        if (cached != m_cells.constEnd()) {
            // Handing out the same interface lets a reader recognise a child by its id. The check
            // is repeated here because the model may have changed without modelChange() having run
            // yet.
            if (standsAt(logical, cached.value())) return QAccessible::accessibleInterface(cached.value());
            drop(cached.value());
            m_cells.remove(logical);
        }
        auto* made = new ItemCell(view(), index, list() ? QAccessible::ListItem : QAccessible::Cell);
        // Registering passes ownership to QAccessible, so the hash holds ids and cells are deleted
        // through drop(), not directly.
        m_cells.insert(logical, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // Logical number to cell id. It is mutable because cells are made inside const queries.
    mutable QHash<int, QAccessible::Id> m_cells;
};

}  // namespace

QAccessibleInterface* AccessibleItemViews::create(const QString&, QObject* object) {
    // Subclasses such as QListWidget and QTableWidget pass this test as well. Null for other
    // objects, tree views among them, leaves them to the next factory.
    if (!qobject_cast<QListView*>(object) && !qobject_cast<QTableView*>(object)) return nullptr;
    return new ItemViewTable(static_cast<QAbstractItemView*>(object));
}
