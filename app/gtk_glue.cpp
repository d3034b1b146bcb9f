// The window's GTK and ATK calls, all of them.
#include "app/gtk_glue.h"

#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/window.h>

#include <cstdlib>

#ifdef __WXGTK3__
#include <gdk/gdkx.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <map>

// The gateway list as a screen reader reads it: a table named for what it lists, one row per
// gateway and one cell per column, with column headers and a selection. The toolkit's generic
// list draws its rows itself, so GTK knows nothing of them; these objects answer for it from
// the list's own texts and states. They belong to the window that draws the rows and takes the
// keyboard focus, so that the focus a reader follows lands on the table.
namespace {

// Key under which a rows widget holds the reference that it owns to its table object.
const char LIST_ACCESSIBLE_KEY[] = "tarnwick-list-accessible";
// Key under which a top-level widget keeps the array of its latest notes.
const char NOTE_ACCESSIBLE_KEY[] = "tarnwick-note-accessible";

// The parent instance must stay the first member: GObject and the casts from AtkObject rely on
// both starting at one address. CachedItem fills rows and headers without gaps, so position i
// holds row i or column i.
struct ListAccessible {
    GtkWidgetAccessible parent;
    wxListCtrl* list;     // cleared when the list goes
    GPtrArray* rows;      // ItemAccessible, made as they are asked for
    GPtrArray* headers;   // one per column, made as they are asked for
    long toldRow;         // the row that readers were last told is selected
};
struct ListAccessibleClass {
    GtkWidgetAccessibleClass parent;
};

// A row (col -1), a cell, or a column header (row -1).
struct ItemAccessible {
    AtkObject parent;
    // Stored without taking a reference. LiveList accepts null here, so an item whose table has
    // gone answers as if the list were empty.
    ListAccessible* owner;  // the table; cleared when it goes
    int row;
    int col;
    // Null until ItemChild is first asked for a cell; it stays null on cells and headers, which
    // have no children.
    GPtrArray* cells;  // a row's cells
    gchar* name;
    gchar* description;
};
struct ItemAccessibleClass {
    AtkObjectClass parent;
};

GType ListAccessibleType();
GType ItemAccessibleType();
GType CellAccessibleType();
// Set by the class init functions; the finalizers chain up through them so that GTK and ATK free
// their own part.
gpointer g_listParentClass = nullptr;
gpointer g_itemParentClass = nullptr;

// What ServeListTable was told about a list, kept apart from the accessible object because that is
// made only when somebody asks for it.
struct ListEntry {
    wxListCtrl* list;
    std::string name;
    gtk_glue::RowDescriber describe;
};
// Keyed by the widget that draws the rows, not the list's outer one. An entry must go with its
// widget, whose address may later belong to another.
std::map<GtkWidget*, ListEntry> g_lists;
// For each widget class whose get_accessible was replaced, the function that stood there before,
// for GetAccessible to fall back on.
std::map<GtkWidgetClass*, AtkObject* (*)(GtkWidget*)> g_classAccessible;

// The toolkit's generic list draws its rows in its first child, under its heading.
GtkWidget* RowsWidget(const wxListCtrl* list) {
    // A list without children stands for itself. m_wxwindow is the widget that wxGTK draws on; a
    // window without one has only m_widget.
    const wxWindow* rows = list->GetChildren().empty() ? list : list->GetChildren().GetFirst()->GetData();
    return rows->m_wxwindow ? rows->m_wxwindow : rows->m_widget;
}

wxListCtrl* LiveList(ListAccessible* owner) {
    // The gate before the list is touched: readers can hold an object longer than the list lives.
    // Null means that the item lost its table, the list was dropped or the widget is gone, and the
    // callers then answer zero, null or defunct.
    if (!owner || !owner->list || !gtk_accessible_get_widget(GTK_ACCESSIBLE(owner))) return nullptr;
    return owner->list;
}

wxString RowText(const wxListCtrl* list, long row) {
    wxString text;
    // The separator goes before each column but the first, so the cells "A", "B" and "C" read as
    // "A, B, C".
    for (int col = 0; col < list->GetColumnCount(); ++col)
        text += (col ? ", " : "") + list->GetItemText(row, col);
    return text;
}

wxString Heading(wxListCtrl* list, int col) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    return list->GetColumn(col, item) ? item.GetText() : wxString();
}

// The range is checked before the list is asked, because callers pass on whatever row a reader
// names, -1 for none, or a row that has since been removed.
bool RowHas(const wxListCtrl* list, long row, int state) {
    return row >= 0 && row < list->GetItemCount() && (list->GetItemState(row, state) & state);
}

ItemAccessible* NewItem(ListAccessible* owner, AtkObject* parent, int row, int col) {
    // Only an item with both numbers set gets the type with the TableCell interface. Row 3, col -1
    // is a table row; row -1, col 2 a column header; row 3, col 2 a cell.
    const GType type = row >= 0 && col >= 0 ? CellAccessibleType() : ItemAccessibleType();
    ItemAccessible* item = static_cast<ItemAccessible*>(g_object_new(type, nullptr));
    item->owner = owner;
    item->row = row;
    item->col = col;
    atk_object_set_parent(ATK_OBJECT(item), parent);
    atk_object_set_role(ATK_OBJECT(item), row < 0   ? ATK_ROLE_COLUMN_HEADER
                                          : col < 0 ? ATK_ROLE_TABLE_ROW
                                                    : ATK_ROLE_TABLE_CELL);
    return item;
}

// In CachedItem: the index gives the row or the column.
const int BY_INDEX = -2;

// The item at that index of a cache, made when first asked for; a new reference.
AtkObject* CachedItem(GPtrArray* cache, guint index, ListAccessible* owner, AtkObject* parent,
                      int row, int col) {
    // Makes everything missing up to the index, so that position and number agree: asked for index
    // 3 with one item cached, it makes 1, 2 and 3. Row objects are not removed when the list
    // shrinks; they report themselves defunct until the list has that row again.
    while (cache->len <= index) {
        const int i = static_cast<int>(cache->len);
        g_ptr_array_add(cache, NewItem(owner, parent, row == BY_INDEX ? i : row, col == BY_INDEX ? i : col));
    }
    // The cache keeps its own reference and the caller gets another, since ATK's ref_child
    // functions hand one over.
    return ATK_OBJECT(g_object_ref(g_ptr_array_index(cache, index)));
}

// Only rows count as children. The column headers have the table as their parent but are reached
// through the Table interface alone.
gint ListChildCount(AtkObject* object) {
    const wxListCtrl* list = LiveList(reinterpret_cast<ListAccessible*>(object));
    return list ? list->GetItemCount() : 0;
}

AtkObject* ListChild(AtkObject* object, gint index) {
    ListAccessible* self = reinterpret_cast<ListAccessible*>(object);
    // Checked against the list's present count, not the cache, which may still hold rows that the
    // list no longer has.
    if (index < 0 || index >= ListChildCount(object)) return nullptr;
    return CachedItem(self->rows, index, self, object, BY_INDEX, -1);
}

AtkObject* RowCell(ListAccessible* self, gint row, gint col) {
    const wxListCtrl* list = LiveList(self);
    // Both bounds are tested here, so that the row object asked for below exists and can be used
    // without a null test.
    if (!list || row < 0 || row >= list->GetItemCount() || col < 0 || col >= list->GetColumnCount())
        return nullptr;
    // Going through the row object makes a cell the same object whether a reader comes by the
    // table or by the row's children.
    AtkObject* rowObject = ListChild(ATK_OBJECT(self), row);
    AtkObject* cell = atk_object_ref_accessible_child(rowObject, col);
    g_object_unref(rowObject);
    return cell;
}

// Gives the caller a reference of its own, unlike TableHeader, which lends the object.
AtkObject* ColumnHeader(ListAccessible* self, gint col) {
    const wxListCtrl* list = LiveList(self);
    if (!list || col < 0 || col >= list->GetColumnCount()) return nullptr;
    return CachedItem(self->headers, col, self, ATK_OBJECT(self), -1, BY_INDEX);
}

// Goes down into the cells of each row as well; the null array of an item without cells ends the
// descent.
void Orphan(GPtrArray* items) {
    for (guint i = 0; items && i < items->len; ++i) {
        ItemAccessible* item = static_cast<ItemAccessible*>(g_ptr_array_index(items, i));
        item->owner = nullptr;
        Orphan(item->cells);
    }
}

// The children cached by a finalized object outlive it only as long as someone holds them.
void ReleaseChildren(GPtrArray* items) {
    if (!items) return;
    // Must come before the unref, which may free the items; one that a reader still holds would
    // otherwise keep a pointer to the finalized table.
    Orphan(items);
    g_ptr_array_unref(items);
}

void ListFinalize(GObject* object) {
    ReleaseChildren(reinterpret_cast<ListAccessible*>(object)->rows);
    ReleaseChildren(reinterpret_cast<ListAccessible*>(object)->headers);
    // Last, because the parent's finalize ends the use of the instance from which rows and headers
    // were just read.
    G_OBJECT_CLASS(g_listParentClass)->finalize(object);
}

// The table does not claim to manage its descendants, though it makes them as they are asked
// for: at-spi drops the children-changed events of a table that does, and those tell readers
// of new rows (one event per update of the list, however many rows it added).

// The Table interface: cells by row and column, and the columns' headers.
ListAccessible* TableOf(AtkTable* table) { return reinterpret_cast<ListAccessible*>(table); }

gint TableRows(AtkTable* table) { return ListChildCount(ATK_OBJECT(table)); }

gint TableColumns(AtkTable* table) {
    const wxListCtrl* list = LiveList(TableOf(table));
    return list ? list->GetColumnCount() : 0;
}

AtkObject* TableCell(AtkTable* table, gint row, gint col) { return RowCell(TableOf(table), row, col); }

// The table's children are its rows: a cell's index is its row's.
gint TableIndex(AtkTable*, gint row, gint) { return row; }
// The reverse of TableIndex, with the column lost: cell (4, 2) has index 4, and index 4 gives row
// 4, column 0.
gint TableRowOfIndex(AtkTable*, gint index) { return index; }
gint TableColumnOfIndex(AtkTable*, gint) { return 0; }

AtkObject* TableHeader(AtkTable* table, gint col) {
    // Held by the table: the caller gets no reference.
    AtkObject* header = ColumnHeader(TableOf(table), col);
    // The headers array still holds the object, so the pointer stays good after this.
    if (header) g_object_unref(header);
    return header;
}

// The heading text serves as the description. The header object owns the string returned, which
// lasts until its name is next asked for.
const gchar* TableColumnDescription(AtkTable* table, gint col) {
    AtkObject* header = TableHeader(table, col);
    return header ? atk_object_get_name(header) : nullptr;
}

// ATK wants a count and an array that the caller frees with g_free. With row 5 selected this gives
// 1 and {5}, with none 0 and null. A null `selected` asks for the count alone, as SelectionCount
// does.
gint TableSelectedRows(AtkTable* table, gint** selected) {
    const wxListCtrl* list = LiveList(TableOf(table));
    // The search starts after the row given, so -1 includes row 0; a result of -1 means that no
    // row is selected.
    const long row = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    if (selected) *selected = row < 0 ? nullptr : g_new(gint, 1);
    if (row < 0) return 0;
    if (selected) (*selected)[0] = static_cast<gint>(row);
    return 1;
}

gboolean TableRowSelected(AtkTable* table, gint row) {
    const wxListCtrl* list = LiveList(TableOf(table));
    return list && RowHas(list, row, wxLIST_STATE_SELECTED);
}

// The list selects whole rows, so the column makes no difference.
gboolean TableCellSelected(AtkTable* table, gint row, gint) { return TableRowSelected(table, row); }

// The readers' requests to change the selection, from both interfaces, end here.
gboolean SelectRow(ListAccessible* self, gint row, bool selected) {
    wxListCtrl* list = LiveList(self);
    if (!list || row < 0 || row >= list->GetItemCount()) return FALSE;
    const int states = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    // Selecting moves the focus mark too, so that the arrow keys go on from the row the reader
    // chose. Deselecting has only the selected state in its mask and leaves the focus mark where
    // it is.
    list->SetItemState(row, selected ? states : 0, selected ? states : wxLIST_STATE_SELECTED);
    if (selected) list->EnsureVisible(row);
    // True says that the row exists, also when it was already in the state asked for.
    return TRUE;
}

gboolean TableAddRow(AtkTable* table, gint row) { return SelectRow(TableOf(table), row, true); }
gboolean TableRemoveRow(AtkTable* table, gint row) { return SelectRow(TableOf(table), row, false); }

// Slots left out, such as the caption, row headers and column selection, stay null, which ATK's
// wrappers answer as not supported.
void TableInterfaceInit(gpointer iface, gpointer) {
    AtkTableIface* table = static_cast<AtkTableIface*>(iface);
    table->ref_at = TableCell;
    table->get_index_at = TableIndex;
    table->get_row_at_index = TableRowOfIndex;
    table->get_column_at_index = TableColumnOfIndex;
    table->get_n_rows = TableRows;
    table->get_n_columns = TableColumns;
    table->get_column_header = TableHeader;
    table->get_column_description = TableColumnDescription;
    table->get_selected_rows = TableSelectedRows;
    table->is_row_selected = TableRowSelected;
    table->is_selected = TableCellSelected;
    table->add_row_selection = TableAddRow;
    table->remove_row_selection = TableRemoveRow;
}

// The Selection interface: one selected row at most.
ListAccessible* SelectionOf(AtkSelection* selection) { return reinterpret_cast<ListAccessible*>(selection); }

// Here and in SelectionHas, i is a child's index, that is, a row. In SelectionRef and
// SelectionRemove it counts among the selected rows, so only 0 can name one.
gboolean SelectionAdd(AtkSelection* selection, gint i) { return SelectRow(SelectionOf(selection), i, true); }

// Succeeds with nothing selected as well: the count is 0, rows stays null and g_free accepts that.
gboolean SelectionEmpty(AtkSelection* selection) {
    gint* rows = nullptr;
    const gint count = TableSelectedRows(ATK_TABLE(selection), &rows);
    for (gint i = 0; i < count; ++i) SelectRow(SelectionOf(selection), rows[i], false);
    g_free(rows);
    return TRUE;
}

// With row 7 selected, i = 0 gives the object of row 7 and any other i null. The reference made by
// ListChild passes to the caller.
AtkObject* SelectionRef(AtkSelection* selection, gint i) {
    gint* rows = nullptr;
    const gint count = TableSelectedRows(ATK_TABLE(selection), &rows);
    AtkObject* row = i >= 0 && i < count ? ListChild(ATK_OBJECT(selection), rows[i]) : nullptr;
    g_free(rows);
    return row;
}

gint SelectionCount(AtkSelection* selection) { return TableSelectedRows(ATK_TABLE(selection), nullptr); }

gboolean SelectionHas(AtkSelection* selection, gint i) { return TableRowSelected(ATK_TABLE(selection), i); }

gboolean SelectionRemove(AtkSelection* selection, gint i) {
    gint* rows = nullptr;
    const gint count = TableSelectedRows(ATK_TABLE(selection), &rows);
    // The position is turned into a row number first: with row 7 selected, i = 0 deselects row 7,
    // while i = 7 is out of range and gives false.
    const gboolean removed = i >= 0 && i < count && SelectRow(SelectionOf(selection), rows[i], false);
    g_free(rows);
    return removed;
}

void SelectionInterfaceInit(gpointer iface, gpointer) {
    AtkSelectionIface* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = SelectionAdd;
    selection->clear_selection = SelectionEmpty;
    selection->ref_selection = SelectionRef;
    selection->get_selection_count = SelectionCount;
    selection->is_child_selected = SelectionHas;
    selection->remove_selection = SelectionRemove;
}

// The list paints its rows itself, so the functions that count and give children are replaced.
// States such as the table's own focus still come from GTK's parent class.
void ListClassInit(gpointer klass, gpointer) {
    g_listParentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = ListFinalize;
    ATK_OBJECT_CLASS(klass)->get_n_children = ListChildCount;
    ATK_OBJECT_CLASS(klass)->ref_child = ListChild;
}

// Runs inside g_object_new, before GetAccessible fills in the list; until then LiveList gives
// null. The arrays drop their reference to an item when they are freed.
void ListInit(GTypeInstance* instance, gpointer) {
    ListAccessible* self = reinterpret_cast<ListAccessible*>(instance);
    self->list = nullptr;
    self->rows = g_ptr_array_new_with_free_func(g_object_unref);
    self->headers = g_ptr_array_new_with_free_func(g_object_unref);
    self->toldRow = -1;
}

GType ListAccessibleType() {
    // A type name can be registered only once in a process, so the number is kept for later calls.
    static GType type = 0;
    if (!type) {
        type = g_type_register_static_simple(GTK_TYPE_WIDGET_ACCESSIBLE, "TarnwickListAccessible",
                                             sizeof(ListAccessibleClass), ListClassInit,
                                             sizeof(ListAccessible), ListInit, GTypeFlags(0));
        const GInterfaceInfo table = {TableInterfaceInit, nullptr, nullptr};
        const GInterfaceInfo selection = {SelectionInterfaceInit, nullptr, nullptr};
        // Interfaces have to be added before the first object is made, since GObject fills them in
        // along with the class.
        g_type_add_interface_static(type, ATK_TYPE_TABLE, &table);
        g_type_add_interface_static(type, ATK_TYPE_SELECTION, &selection);
    }
    return type;
}

// ATK's callers do not free a name or description, so the object keeps the last text and frees it
// when the next one is made. A pointer from an earlier call is dead after that; an empty slot is
// null, which g_free accepts.
const gchar* Keep(gchar** slot, const wxString& text) {
    g_free(*slot);
    *slot = g_strdup(text.utf8_str());
    return *slot;
}

// Reads the list at each call instead of storing texts, so row objects need no update when the
// list changes. Headers are told apart first, by their negative row; a lost list or a row past the
// end gives an empty name.
const gchar* ItemName(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    wxListCtrl* list = LiveList(self->owner);
    wxString text;
    if (list && self->row < 0)
        text = Heading(list, self->col);
    else if (list && self->row < list->GetItemCount())
        text = self->col < 0 ? RowText(list, self->row) : list->GetItemText(self->row, self->col);
    return Keep(&self->name, text);
}

const gchar* ItemDescription(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    const wxListCtrl* list = LiveList(self->owner);
    // Only a row has a description; headers and cells have none.
    if (!list || self->row < 0 || self->col >= 0) return nullptr;
    // The describer lives in the entry that ServeListTable made, found by the widget, which
    // LiveList has just shown to be there.
    const auto entry = g_lists.find(gtk_accessible_get_widget(GTK_ACCESSIBLE(self->owner)));
    if (entry == g_lists.end() || !entry->second.describe) return nullptr;
    return Keep(&self->description, entry->second.describe(self->row));
}

gint ItemChildCount(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    const wxListCtrl* list = LiveList(self->owner);
    // Only a row has children, one per column; cells and headers are leaves.
    return self->row >= 0 && self->col < 0 && list ? list->GetColumnCount() : 0;
}

AtkObject* ItemChild(AtkObject* object, gint index) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    if (index < 0 || index >= ItemChildCount(object)) return nullptr;
    // Made late, so that a row nobody looks into needs no array.
    if (!self->cells) self->cells = g_ptr_array_new_with_free_func(g_object_unref);
    // The row is fixed and the index becomes the column, the opposite of ListChild.
    return CachedItem(self->cells, index, self->owner, object, self->row, BY_INDEX);
}

// Counts within the direct parent: row 3 gives 3, cell (3, 2) gives its column 2 within the row,
// and a header -1, as it is not among the table's children. TableIndex gives 3 for that same cell.
gint ItemIndex(AtkObject* object) {
    const ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    return self->col < 0 ? self->row : self->row < 0 ? -1 : self->col;
}

// The caller owns the set, which is made anew at each call.
AtkStateSet* ItemStates(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    AtkStateSet* states = atk_state_set_new();
    const wxListCtrl* list = LiveList(self->owner);
    // Catches the row and cell objects left over after the list shrank. A header's row is -1, so
    // it passes as long as the list is there.
    if (!list || self->row >= list->GetItemCount()) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
        atk_state_set_add_state(states, state);
    // A header can be neither selected nor focused, so it has the states above and no more.
    if (self->row < 0) return states;
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    // Cells are tested by their row, so each cell of the selected row reports itself selected too.
    if (RowHas(list, self->row, wxLIST_STATE_SELECTED)) atk_state_set_add_state(states, ATK_STATE_SELECTED);
    // Focused while the list has the keyboard focus and its focus mark is on the row.
    if (RowHas(list, self->row, wxLIST_STATE_FOCUSED) &&
        gtk_widget_has_focus(gtk_accessible_get_widget(GTK_ACCESSIBLE(self->owner))))
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    return states;
}

// Frees what the item owns before chaining up. Name and description are null if nobody asked for
// them.
void ItemFinalize(GObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    ReleaseChildren(self->cells);
    g_free(self->name);
    g_free(self->description);
    G_OBJECT_CLASS(g_itemParentClass)->finalize(object);
}

// With get_name replaced, a name given by atk_object_set_name would not be read back; the list's
// text is what counts. The cell type inherits these functions.
void ItemClassInit(gpointer klass, gpointer) {
    g_itemParentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = ItemFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = ItemName;
    atk->get_description = ItemDescription;
    atk->get_n_children = ItemChildCount;
    atk->ref_child = ItemChild;
    atk->get_index_in_parent = ItemIndex;
    atk->ref_state_set = ItemStates;
}

// Stand-by values until NewItem sets the real ones right after construction. It runs for cells
// too, as their type derives from this one.
void ItemInit(GTypeInstance* instance, gpointer) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(instance);
    self->owner = nullptr;
    self->row = 0;
    self->col = -1;
    self->cells = nullptr;
    self->name = nullptr;
    self->description = nullptr;
}

GType ItemAccessibleType() {
    static GType type = 0;
    if (!type)
        type = g_type_register_static_simple(ATK_TYPE_OBJECT, "TarnwickListItemAccessible",
                                             sizeof(ItemAccessibleClass), ItemClassInit,
                                             sizeof(ItemAccessible), ItemInit, GTypeFlags(0));
    return type;
}

// The TableCell interface of a cell: where it is, and its column's header ("true" is the
// value of "Has supervisor").
ItemAccessible* CellOf(AtkTableCell* cell) { return reinterpret_cast<ItemAccessible*>(cell); }

// The position is set once, by NewItem. A cell object therefore stands for a place in the table,
// not for a gateway, and shows other text when the rows move.
gboolean CellPosition(AtkTableCell* cell, gint* row, gint* col) {
    *row = CellOf(cell)->row;
    *col = CellOf(cell)->col;
    return TRUE;
}

// Serves the row span and the column span alike, as each cell covers one place.
gint CellSpan(AtkTableCell*) { return 1; }

gboolean CellRowColumnSpan(AtkTableCell* cell, gint* row, gint* col, gint* rowSpan, gint* colSpan) {
    *rowSpan = *colSpan = 1;
    return CellPosition(cell, row, col);
}

// The caller owns the array, whose free function drops the reference that ColumnHeader gave. With
// the list gone the array is empty, not null.
GPtrArray* CellHeaders(AtkTableCell* cell) {
    GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
    if (AtkObject* header = ColumnHeader(CellOf(cell)->owner, CellOf(cell)->col))
        g_ptr_array_add(headers, header);
    return headers;
}

// The list has no row headers; the caller still gets an array to free.
GPtrArray* CellNoHeaders(AtkTableCell*) { return g_ptr_array_new_with_free_func(g_object_unref); }

// A new reference for the caller, or null once the cell has been cut off from its table.
AtkObject* CellTable(AtkTableCell* cell) {
    ListAccessible* owner = CellOf(cell)->owner;
    return owner ? ATK_OBJECT(g_object_ref(owner)) : nullptr;
}

void CellInterfaceInit(gpointer iface, gpointer) {
    AtkTableCellIface* cell = static_cast<AtkTableCellIface*>(iface);
    cell->get_column_span = CellSpan;
    cell->get_row_span = CellSpan;
    cell->get_position = CellPosition;
    cell->get_row_column_span = CellRowColumnSpan;
    cell->get_column_header_cells = CellHeaders;
    cell->get_row_header_cells = CellNoHeaders;
    cell->get_table = CellTable;
}

// A type apart from rows and headers, so that only cells claim the TableCell interface.
GType CellAccessibleType() {
    static GType type = 0;
    if (!type) {
        // Both init functions are null because layout and behaviour are inherited. Passing
        // ItemClassInit again would point g_itemParentClass at the item class itself, and
        // ItemFinalize would then call itself without end.
        type = g_type_register_static_simple(ItemAccessibleType(), "TarnwickListCellAccessible",
                                             sizeof(ItemAccessibleClass), nullptr,
                                             sizeof(ItemAccessible), nullptr, GTypeFlags(0));
        const GInterfaceInfo cell = {CellInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_TABLE_CELL, &cell);
    }
    return type;
}

// GTK makes a widget's accessible object by its class; the lists' widgets get theirs here,
// every other widget of the class the one that GTK makes.
ListAccessible* ExistingAccessible(GtkWidget* widget) {
    // Null when nobody has asked for the object yet. The widget keeps its reference; none is added
    // here.
    return static_cast<ListAccessible*>(g_object_get_data(G_OBJECT(widget), LIST_ACCESSIBLE_KEY));
}

void OnListWidgetDestroyed(GtkWidget* widget, gpointer) {
    if (ListAccessible* accessible = ExistingAccessible(widget)) {
        // List and widget are cut off before the reference is dropped, because a reader may still
        // hold the object and LiveList must then give null.
        accessible->list = nullptr;
        gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
        g_object_set_data(G_OBJECT(widget), LIST_ACCESSIBLE_KEY, nullptr);  // drops it
    }
    // Harmless when StopServingListTable has already removed the entry.
    g_lists.erase(widget);
}

// Stands in the class, so GTK calls it for each widget of that class, served list or not. The
// object is lent, not given.
AtkObject* GetAccessible(GtkWidget* widget) {
    const auto list = g_lists.find(widget);
    if (list == g_lists.end()) {
        // Climbs from the widget's own type to the nearest class in the map. A subclass set up
        // after the replacement has inherited GetAccessible without an entry of its own, so
        // looking up its own class alone would miss.
        for (GType type = G_OBJECT_TYPE(widget); type; type = g_type_parent(type)) {
            const auto made = g_classAccessible.find(static_cast<GtkWidgetClass*>(g_type_class_peek(type)));
            if (made != g_classAccessible.end()) return made->second(widget);
        }
        return nullptr;
    }
    // Later calls must give the same object, since its cached rows and toldRow belong to it.
    if (ListAccessible* existing = ExistingAccessible(widget)) return ATK_OBJECT(existing);
    AtkObject* accessible = ATK_OBJECT(g_object_new(ListAccessibleType(), "widget", widget, nullptr));
    reinterpret_cast<ListAccessible*>(accessible)->list = list->second.list;
    atk_object_initialize(accessible, widget);
    // Role and name follow the initialization, so that the parent class's part of it cannot
    // overwrite them.
    atk_object_set_role(accessible, ATK_ROLE_TABLE);
    atk_object_set_name(accessible, list->second.name.c_str());
    // The widget takes over the reference that g_object_new gave, so there is none to drop here.
    g_object_set_data_full(G_OBJECT(widget), LIST_ACCESSIBLE_KEY, accessible, g_object_unref);
    return accessible;
}

// The table, when a reader has asked for it; nobody is told anything before.
ListAccessible* AskedFor(const wxListCtrl* list) {
    ListAccessible* accessible = ExistingAccessible(RowsWidget(list));
    // LiveList accepts null, so this covers a table not yet asked for as well as one whose list
    // has gone.
    return LiveList(accessible) ? accessible : nullptr;
}

// A row object that readers may hold, without making one.
AtkObject* KnownRow(ListAccessible* table, long row) {
    // Gives no new reference. The negative test must precede the cast to unsigned, and turns a
    // toldRow of -1 into null. A row not in the cache has no object that a reader could hold.
    return row >= 0 && static_cast<guint>(row) < table->rows->len
               ? ATK_OBJECT(g_ptr_array_index(table->rows, row))
               : nullptr;
}

// An announcement of a top-level window: a notification that readers speak when it shows.
struct NoteAccessible {
    AtkObject parent;
};
struct NoteAccessibleClass {
    AtkObjectClass parent;
};

// A note counts as showing from the start and its states do not change; readers act on the change
// that Announce signals.
AtkStateSet* NoteStates(AtkObject*) {
    AtkStateSet* states = atk_state_set_new();
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
        atk_state_set_add_state(states, state);
    return states;
}

void NoteClassInit(gpointer klass, gpointer) { ATK_OBJECT_CLASS(klass)->ref_state_set = NoteStates; }

GType NoteAccessibleType() {
    static GType type = 0;
    if (!type)
        type = g_type_register_static_simple(ATK_TYPE_OBJECT, "TarnwickNoteAccessible",
                                             sizeof(NoteAccessibleClass), NoteClassInit,
                                             sizeof(NoteAccessible), nullptr, GTypeFlags(0));
    return type;
}

// A new notification for each text, so that a reader that reads one late still reads its own
// text; the last few stay alive for readers that are slow to ask.
const guint NOTES_KEPT = 4;

// The note hangs on the top-level window, so it does not depend on the control that gave rise to
// it. The pointer returned is lent: the array owns the note. Null when there is no top-level
// widget yet.
AtkObject* NewNote(wxWindow* window, const wxString& text) {
    wxWindow* top = wxGetTopLevelParent(window);
    GtkWidget* widget = top ? top->m_widget : nullptr;
    if (!widget) return nullptr;
    GPtrArray* notes = static_cast<GPtrArray*>(g_object_get_data(G_OBJECT(widget), NOTE_ACCESSIBLE_KEY));
    if (!notes) {
        notes = g_ptr_array_new_with_free_func(g_object_unref);
        // The array goes with the widget, and the notes that it holds are released with it.
        g_object_set_data_full(G_OBJECT(widget), NOTE_ACCESSIBLE_KEY, notes,
                               reinterpret_cast<GDestroyNotify>(g_ptr_array_unref));
    }
    // The oldest makes room before the new one is added: with four kept, the fifth text pushes out
    // the first.
    if (notes->len >= NOTES_KEPT) g_ptr_array_remove_index(notes, 0);
    AtkObject* note = ATK_OBJECT(g_object_new(NoteAccessibleType(), nullptr));
    atk_object_set_role(note, ATK_ROLE_NOTIFICATION);
    atk_object_set_name(note, text.utf8_str());
    atk_object_set_parent(note, gtk_widget_get_accessible(widget));
    g_ptr_array_add(notes, note);
    return note;
}

// The object under which a window's controls are, as readers see it.
GtkWidget* ClientWidget(const wxWindow* window) {
    // Where a window has m_wxwindow, its children are put there, and m_widget may be only the
    // scrolled frame around it.
    return window->m_wxwindow ? window->m_wxwindow : window->m_widget;
}

void TellChild(wxWindow* control, const char* signal) {
    // GTK tells of a widget put into a container only through gtk_container_add, which the
    // toolkit does not use for its children.
    wxWindow* parent = control->GetParent();
    // Without a parent there is nobody to signal, and without a widget no object to signal about.
    if (!parent || !control->m_widget) return;
    // The place in the toolkit's own list of children, so the control must already be in it.
    const int index = parent->GetChildren().IndexOf(control);
    g_signal_emit_by_name(gtk_widget_get_accessible(ClientWidget(parent)), signal, index,
                          gtk_widget_get_accessible(control->m_widget));
}

}  // namespace

namespace gtk_glue {

void PreparingScrolledWindow::AddChild(wxWindowBase* child) {
    wxScrolledWindow::AddChild(child);
    // wxGTK adds a child to its parent's list just before it gives GTK the child's widget.
    wxWindow* window = static_cast<wxWindow*>(child);
    // This is the moment when the widget exists but is in no GTK container yet, so prepareChild
    // can set what must be in place before it joins the window.
    if (prepareChild && window->m_widget) prepareChild(window);
}

void Announce(wxWindow* window, const wxString& text) {
    // A null window or an empty text makes no note and tells nothing.
    AtkObject* note = window && !text.empty() ? NewNote(window, text) : nullptr;
    if (note) atk_object_notify_state_change(note, ATK_STATE_SHOWING, TRUE);
}

// The list must have its windows by now, because RowsWidget picks the widget that everything here
// is tied to.
void ServeListTable(wxListCtrl* list, const wxString& name, RowDescriber describe) {
    GtkWidget* widget = RowsWidget(list);
    GtkWidgetClass* klass = GTK_WIDGET_GET_CLASS(widget);
    // get_accessible belongs to the class, not to one widget. Without this test a second list of
    // the same class would save GetAccessible as its own predecessor, and the fallback would call
    // itself without end.
    if (klass->get_accessible != GetAccessible) {
        g_classAccessible[klass] = klass->get_accessible;
        klass->get_accessible = GetAccessible;
    }
    g_lists[widget] = ListEntry{list, name.utf8_string(), std::move(describe)};
    // Clears up when the widget goes without a call of StopServingListTable.
    g_signal_connect(widget, "destroy", G_CALLBACK(OnListWidgetDestroyed), nullptr);
}

// To be called while the list still has its windows, since RowsWidget asks it for them. The table
// object may live on, but with its list cleared it reports no rows and its items become defunct.
void StopServingListTable(wxListCtrl* list) {
    GtkWidget* widget = RowsWidget(list);
    if (ListAccessible* accessible = ExistingAccessible(widget)) accessible->list = nullptr;
    g_lists.erase(widget);
}

void ListRowsAdded(wxListCtrl* list, long first) {
    ListAccessible* table = AskedFor(list);
    if (!table) return;
    AtkObject* row = ListChild(ATK_OBJECT(table), static_cast<gint>(first));
    // The new rows must be in the list before this is called; a first row past the end is not
    // told.
    if (!row) return;
    g_signal_emit_by_name(table, "children-changed::add", static_cast<guint>(first), row);
    g_object_unref(row);
}

// The signal names no row. Items hold no copy of the list's texts for answering, so readers that
// ask again get the new ones.
void ListRowsChanged(wxListCtrl* list) {
    if (ListAccessible* table = AskedFor(list)) g_signal_emit_by_name(table, "visible-data-changed");
}

// Readers learn only that the description changed and then ask ItemDescription for it. A row
// without an object is passed over rather than made.
void ListRowDescriptionChanged(wxListCtrl* list, long row) {
    ListAccessible* table = AskedFor(list);
    if (AtkObject* known = table ? KnownRow(table, row) : nullptr)
        g_object_notify(G_OBJECT(known), "accessible-description");
}

// If row 2 was told and the selection moves to 5, row 2 is told unfocused and unselected, toldRow
// becomes 5 and row 5 is told selected; focus is told too if the list has it.
void ListFocusMoved(wxListCtrl* list, long row) {
    ListAccessible* table = AskedFor(list);
    if (!table) return;
    // Readers follow the selected row. The focus mark alone (before anything is selected) is
    // not told: the first Down selects the marked row, and that is what a reader then speaks.
    const bool selected = RowHas(list, row, wxLIST_STATE_SELECTED);
    // Nothing new when the selected row was told before, or an unselected row was not the told
    // one. If row 3 was told and has lost its selection, false meets true, so the code goes on and
    // toldRow becomes -1.
    if (selected == (row == table->toldRow)) return;
    // The old row comes first, so that readers are not told of two selected rows at once.
    if (AtkObject* old = KnownRow(table, table->toldRow)) {
        atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
        atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
    }
    table->toldRow = selected ? row : -1;
    AtkObject* now = selected ? ListChild(ATK_OBJECT(table), static_cast<gint>(row)) : nullptr;
    if (!now) return;
    atk_object_notify_state_change(now, ATK_STATE_SELECTED, TRUE);
    // Without the keyboard focus only the selection is told; a focus event would draw readers away
    // from the control that the user is in.
    if (gtk_widget_has_focus(RowsWidget(list))) {
        g_signal_emit_by_name(table, "active-descendant-changed", now);
        atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
    }
    g_signal_emit_by_name(table, "selection-changed");
    g_object_unref(now);
}

void SetAccessibleName(wxWindow* control, const wxString& name) {
    // A control whose widget has not been made yet is passed over.
    if (AtkObject* accessible = control->m_widget ? gtk_widget_get_accessible(control->m_widget) : nullptr)
        atk_object_set_name(accessible, name.utf8_str());
}

void SetAccessibleDescription(wxWindow* control, const wxString& text) {
    if (AtkObject* accessible = control->m_widget ? gtk_widget_get_accessible(control->m_widget) : nullptr)
        atk_object_set_description(accessible, text.utf8_str());
}

// The window must have its widget already. The role makes readers treat it as a named group of
// controls, and an unchanged name is not set again.
void NameGroup(wxWindow* window, const wxString& name) {
    AtkObject* accessible = gtk_widget_get_accessible(ClientWidget(window));
    atk_object_set_role(accessible, ATK_ROLE_GROUPING);
    const char* now = atk_object_get_name(accessible);
    if (!now || wxString::FromUTF8(now) != name) atk_object_set_name(accessible, name.utf8_str());
}

// For a control that is already in its parent's list and has its widget, since TellChild needs
// both.
void ChildAdded(wxWindow* control) { TellChild(control, "children-changed::add"); }

void ShowTogether(wxWindow* parent, const std::vector<wxWindow*>& controls, bool batch) {
    // Each child shown into a mapped parent is mapped at once and has its style checked,
    // which checks every sibling's again. Unmapped (without leaving the layout), the parent
    // maps them in one pass. It would lose the keyboard focus: not done while it has it.
    GtkWidget* client = ClientWidget(parent);
    // `batch` is the caller's word that the parent may be unmapped; the focus is not looked at
    // here. A parent not yet mapped needs no help, as its children are not mapped before it.
    const bool unmap = batch && gtk_widget_get_mapped(client);
    if (unmap) gtk_widget_set_child_visible(client, FALSE);
    for (wxWindow* control : controls) control->Show();
    // Follows the same flag, so a parent that was left alone above is left alone here.
    if (unmap) gtk_widget_set_child_visible(client, TRUE);
}

void MakeFocusableText(wxWindow* label) {
    if (!GTK_IS_LABEL(label->m_widget)) return;
    // A selectable label can take the keyboard focus, so Tab reaches the text and a screen reader
    // reads it.
    gtk_label_set_selectable(GTK_LABEL(label->m_widget), TRUE);
}

void ExposeStatusTexts(wxStatusBar* bar) {
    // Field 1 holds the message; a bar with a single field has an empty one. A null bar is passed
    // on, and the other overload ends the call.
    ExposeStatusTexts(bar, bar && bar->GetFieldsCount() > 1 ? bar->GetStatusText(1) : wxString());
}

void ExposeStatusTexts(wxStatusBar* bar, const wxString& message) {
    AtkObject* accessible = bar && bar->m_widget ? gtk_widget_get_accessible(bar->m_widget) : nullptr;
    if (!accessible) return;
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    // Setting the name tells listening screen readers, so only a change is set.
    const char* name = atk_object_get_name(accessible);
    if (!name || wxString::FromUTF8(name) != message) atk_object_set_name(accessible, message.utf8_str());
    // Field 0 becomes the description, set at each call, unlike the name.
    atk_object_set_description(accessible, bar->GetStatusText(0).utf8_str());
}

bool ShowEmptyLabel(wxWindow* box) {
    // The widget must be a GtkBin, such as a check button. One made without a label has no child,
    // and the result tells the caller so.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(box->m_widget));
    if (label) gtk_widget_show(label);
    return label != nullptr;
}

void SetFieldText(wxWindow* field, const wxString& text) {
    // Goes straight to the GTK entry; a field built on another widget, such as a multi-line one,
    // is left as it is.
    if (GTK_IS_ENTRY(field->m_widget)) gtk_entry_set_text(GTK_ENTRY(field->m_widget), text.utf8_str());
}

namespace {
// GTK gives no previous screen when a widget first joins a window. Stopping the signal then keeps
// the class's own handler, which runs last, from doing its work; a widget on a screen other than
// the default gets it in full.
void StopFirstScreenChange(GtkWidget* widget, GdkScreen* previous, gpointer) {
    if (!previous && gtk_widget_get_screen(widget) == gdk_screen_get_default())
        g_signal_stop_emission_by_name(widget, "screen-changed");
    // Disconnects after the first signal whatever came of it, so later changes of screen take
    // their usual course.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(StopFirstScreenChange), nullptr);
}
}  // namespace

// Has to be connected before the field joins a window, which is when prepareChild is called.
void SkipFirstScreenChange(wxWindow* field) {
    if (GTK_IS_ENTRY(field->m_widget))
        g_signal_connect(field->m_widget, "screen-changed", G_CALLBACK(StopFirstScreenChange), nullptr);
}

void SetFieldEditable(wxWindow* field, bool editable) {
    // A multi-line text view is not a GtkEditable and is left alone.
    if (GTK_IS_EDITABLE(field->m_widget)) gtk_editable_set_editable(GTK_EDITABLE(field->m_widget), editable);
}

void SetSensitive(wxWindow* control, bool sensitive) {
    // The toolkit sets a box's label apart from the box (wxCheckBox::DoEnable).
    gtk_widget_set_sensitive(control->m_widget, sensitive);
    // GTK's radio buttons are check buttons too, so their labels are covered. A button without a
    // label has no child here.
    if (GtkWidget* label = GTK_IS_CHECK_BUTTON(control->m_widget) ? gtk_bin_get_child(GTK_BIN(control->m_widget)) : nullptr)
        gtk_widget_set_sensitive(label, sensitive);
}

void NarrowTextPadding(wxWindow* field, int pixels) {
    // One provider for each width, kept for the life of the program, so that fields with equal
    // padding share one parsed style sheet.
    static std::map<int, GtkCssProvider*> providers;
    // A reference into the map: a new width starts as null, and the assignment below stores its
    // provider in place. For 3 the rule reads "entry { padding-left: 3px; padding-right: 3px; }".
    GtkCssProvider*& provider = providers[pixels];
    if (!provider) {
        provider = gtk_css_provider_new();
        const std::string css = "entry { padding-left: " + std::to_string(pixels) +
                                "px; padding-right: " + std::to_string(pixels) + "px; }";
        gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    }
    // Added to this field's own context, so other entries keep the theme's padding; application
    // priority outranks the theme.
    gtk_style_context_add_provider(gtk_widget_get_style_context(field->m_widget),
                                   GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void ShowAsReadOnly(wxWindow* field, bool readOnly) {
    // The theme draws a field that takes no typing like any other, caret included.
    static GtkCssProvider* provider = nullptr;
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider,
                                        "entry.tarnwick-read-only { background-color: transparent; "
                                        "background-image: none; border-color: transparent; "
                                        "box-shadow: none; caret-color: transparent; }",
                                        -1, nullptr);
    }
    GtkStyleContext* style = gtk_widget_get_style_context(field->m_widget);
    // GTK replaces a provider that the context already has, so repeated calls for one field do not
    // pile up.
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The rule matches only entries with this class, so the class switches the look while the
    // provider stays in place.
    if (readOnly) gtk_style_context_add_class(style, "tarnwick-read-only");
    else gtk_style_context_remove_class(style, "tarnwick-read-only");
}

int TextFrameWidth(wxWindow* field) {
    GtkStyleContext* style = gtk_widget_get_style_context(field->m_widget);
    GtkBorder frame;
    // The border can differ by state, so the present one is asked for. Borders of 1 pixel on
    // either side give 2; padding is not counted.
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &frame);
    return frame.left + frame.right;
}

void UseClassicScrollBars(wxWindow* scrolled) {
    // Without overlay scrolling the bars get room of their own beside the content instead of lying
    // over it.
    if (GTK_IS_SCROLLED_WINDOW(scrolled->m_widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled->m_widget), FALSE);
}

void PresetAllocation(wxWindow* frame) {
    // The size is copied as it stands, so it has to be set before this call, and the call has to
    // come before the window is shown.
    const wxSize size = frame->GetSize();
    GtkAllocation allocation = {0, 0, size.x, size.y};
    gtk_widget_set_allocation(frame->m_widget, &allocation);
}

std::string DisplayName() {
    // A display named on the command line goes before the environment. Unset and empty both give
    // an empty string, so callers need one test.
    const char* name = gdk_get_display_arg_name();
    if (!name) name = std::getenv("DISPLAY");
    return name && *name ? name : std::string();
}

namespace {
// A global, because Xlib's handler is passed the display and no data of the caller's.
void (*g_displayLost)() = nullptr;
int OnXConnectionLost(Display*) {
    g_displayLost();
    std::_Exit(1);  // the handler must not return: Xlib would end the process without a word
}
}  // namespace

void WatchDisplay(void (*lost)()) {
    // Set before the handler is installed, because the handler calls it without a null test.
    g_displayLost = lost;
    // The display must be open by now, so this comes after the toolkit's start. On a display that
    // is not X11 nothing is installed and `lost` is not called.
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(OnXConnectionLost);
}

}  // namespace gtk_glue
#else
namespace gtk_glue {
// Without GTK 3 each child is passed on; there is no widget to test for.
void PreparingScrolledWindow::AddChild(wxWindowBase* child) {
    wxScrolledWindow::AddChild(child);
    if (prepareChild) prepareChild(static_cast<wxWindow*>(child));
}
// The calls that only serve GTK have empty bodies here, so callers need no conditions of their
// own.
void Announce(wxWindow*, const wxString&) {}
void ServeListTable(wxListCtrl*, const wxString&, RowDescriber) {}
void ListRowDescriptionChanged(wxListCtrl*, long) {}
void StopServingListTable(wxListCtrl*) {}
void ListRowsAdded(wxListCtrl*, long) {}
void ListRowsChanged(wxListCtrl*) {}
void ListFocusMoved(wxListCtrl*, long) {}
void SetAccessibleName(wxWindow*, const wxString&) {}
void SetAccessibleDescription(wxWindow*, const wxString&) {}
void NameGroup(wxWindow*, const wxString&) {}
void ChildAdded(wxWindow*) {}
// The controls must still be shown; only the batching belongs to GTK.
void ShowTogether(wxWindow*, const std::vector<wxWindow*>& controls, bool) {
    for (wxWindow* control : controls) control->Show();
}
void MakeFocusableText(wxWindow*) {}
void ExposeStatusTexts(wxStatusBar*) {}
void ExposeStatusTexts(wxStatusBar*, const wxString&) {}
// False, as for a box without a label widget.
bool ShowEmptyLabel(wxWindow*) { return false; }
void SetFieldText(wxWindow*, const wxString&) {}
void SkipFirstScreenChange(wxWindow*) {}
void SetFieldEditable(wxWindow*, bool) {}
void SetSensitive(wxWindow*, bool) {}
void NarrowTextPadding(wxWindow*, int) {}
void ShowAsReadOnly(wxWindow*, bool) {}
// Not a possible width, so a caller can tell it from a measured one.
int TextFrameWidth(wxWindow*) { return -1; }
void UseClassicScrollBars(wxWindow*) {}
void PresetAllocation(wxWindow*) {}
// Without GDK to ask, the environment alone decides.
std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name && *name ? name : std::string();
}
void WatchDisplay(void (*)()) {}
}  // namespace gtk_glue
#endif
