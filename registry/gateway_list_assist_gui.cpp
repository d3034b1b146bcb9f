// The gateway list's keyboard, clipboard, tooltips and its accessible table.
#include "registry/gateway_list_assist.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/tooltip.h>

#ifdef __WXGTK3__
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <map>
#include <string>
#endif

#include <algorithm>
#include <utility>

namespace {

// The space that the list leaves around a cell's text before it shortens it.
const int CELL_PADDING = 8;

wxString RowText(const wxListCtrl* list, long row, const wxString& separator) {
    wxString text;
    for (int col = 0; col < list->GetColumnCount(); ++col)
        text += (col ? separator : wxString()) + list->GetItemText(row, col);
    return text;
}

// Column 0 shows the row's icon before its text.
int IconWidth(const wxListCtrl* list, int col) {
    int width = 0, height = 0;
    const wxImageList* icons = list->GetImageList(wxIMAGE_LIST_SMALL);
    if (col != 0 || !icons || !icons->GetSize(0, width, height)) return 0;
    return width + list->FromDIP(2);
}

long SelectedRow(const wxListCtrl* list) {
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

}  // namespace

#ifdef __WXGTK3__
// The list as a screen reader reads it: a table named for what it lists, one row per gateway
// and one cell per column. The toolkit's generic list draws its rows itself, so GTK knows
// nothing of them; these objects answer for it from the list's own texts and states.
namespace {

const char LIST_ACCESSIBLE_KEY[] = "tarnwick-list-accessible";

struct ListAccessible {
    GtkWidgetAccessible parent;
    wxListCtrl* list;  // cleared when the list goes
    GPtrArray* rows;   // ItemAccessible, made as they are asked for
};
struct ListAccessibleClass {
    GtkWidgetAccessibleClass parent;
};

struct ItemAccessible {
    AtkObject parent;
    ListAccessible* owner;  // a row's and a cell's table; cleared when it goes
    int row;
    int col;           // -1 for a row
    GPtrArray* cells;  // a row's cells
    gchar* name;
    gchar* description;
};
struct ItemAccessibleClass {
    AtkObjectClass parent;
};

GType ListAccessibleType();
GType ItemAccessibleType();
gpointer g_listParentClass = nullptr;
gpointer g_itemParentClass = nullptr;

wxListCtrl* LiveList(ListAccessible* owner) {
    if (!owner || !owner->list || !gtk_accessible_get_widget(GTK_ACCESSIBLE(owner))) return nullptr;
    return owner->list;
}

ItemAccessible* NewItem(ListAccessible* owner, AtkObject* parent, int row, int col) {
    ItemAccessible* item = static_cast<ItemAccessible*>(g_object_new(ItemAccessibleType(), nullptr));
    item->owner = owner;
    item->row = row;
    item->col = col;
    atk_object_set_parent(ATK_OBJECT(item), parent);
    atk_object_set_role(ATK_OBJECT(item), col < 0 ? ATK_ROLE_TABLE_ROW : ATK_ROLE_TABLE_CELL);
    return item;
}

// The child at that index of a cache, made when first asked for; a new reference.
AtkObject* CachedChild(GPtrArray* cache, int index, ListAccessible* owner, AtkObject* parent,
                       int row, int col) {
    while (cache->len <= static_cast<guint>(index)) {
        const int i = static_cast<int>(cache->len);
        g_ptr_array_add(cache, NewItem(owner, parent, col < 0 ? i : row, col < 0 ? -1 : i));
    }
    return ATK_OBJECT(g_object_ref(g_ptr_array_index(cache, index)));
}

gint ListChildCount(AtkObject* object) {
    const wxListCtrl* list = LiveList(reinterpret_cast<ListAccessible*>(object));
    return list ? list->GetItemCount() : 0;
}

AtkObject* ListChild(AtkObject* object, gint index) {
    ListAccessible* self = reinterpret_cast<ListAccessible*>(object);
    if (index < 0 || index >= ListChildCount(object)) return nullptr;
    return CachedChild(self->rows, index, self, object, index, -1);
}

void Orphan(GPtrArray* items) {
    for (guint i = 0; i < items->len; ++i) {
        ItemAccessible* item = static_cast<ItemAccessible*>(g_ptr_array_index(items, i));
        item->owner = nullptr;
        if (item->cells) Orphan(item->cells);
    }
}

// The children cached by a finalized object outlive it only as long as someone holds them.
void ReleaseChildren(GPtrArray* items) {
    if (!items) return;
    Orphan(items);
    g_ptr_array_unref(items);
}

void ListFinalize(GObject* object) {
    ReleaseChildren(reinterpret_cast<ListAccessible*>(object)->rows);
    G_OBJECT_CLASS(g_listParentClass)->finalize(object);
}

void ListClassInit(gpointer klass, gpointer) {
    g_listParentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = ListFinalize;
    ATK_OBJECT_CLASS(klass)->get_n_children = ListChildCount;
    ATK_OBJECT_CLASS(klass)->ref_child = ListChild;
}

void ListInit(GTypeInstance* instance, gpointer) {
    ListAccessible* self = reinterpret_cast<ListAccessible*>(instance);
    self->list = nullptr;
    self->rows = g_ptr_array_new_with_free_func(g_object_unref);
}

GType ListAccessibleType() {
    static GType type = 0;
    if (!type)
        type = g_type_register_static_simple(GTK_TYPE_WIDGET_ACCESSIBLE, "TarnwickListAccessible",
                                             sizeof(ListAccessibleClass), ListClassInit,
                                             sizeof(ListAccessible), ListInit, GTypeFlags(0));
    return type;
}

const gchar* ItemName(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    const wxListCtrl* list = LiveList(self->owner);
    wxString text;
    if (list && self->row < list->GetItemCount())
        text = self->col < 0 ? RowText(list, self->row, ", ") : list->GetItemText(self->row, self->col);
    g_free(self->name);
    self->name = g_strdup(text.utf8_str());
    return self->name;
}

// A row's description comes from the owner of the rows (RowInfo::description).
const RowInfo* InfoOf(ListAccessible* owner);

const gchar* ItemDescription(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    const wxListCtrl* list = LiveList(self->owner);
    const RowInfo* info = list ? InfoOf(self->owner) : nullptr;
    std::string text;
    if (info && info->description && self->col < 0 && self->row < list->GetItemCount())
        text = info->description(self->row);
    g_free(self->description);
    self->description = g_strdup(text.c_str());
    return self->description;
}

gint ItemChildCount(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    const wxListCtrl* list = LiveList(self->owner);
    return self->col < 0 && list ? list->GetColumnCount() : 0;
}

AtkObject* ItemChild(AtkObject* object, gint index) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    if (index < 0 || index >= ItemChildCount(object)) return nullptr;
    if (!self->cells) self->cells = g_ptr_array_new_with_free_func(g_object_unref);
    return CachedChild(self->cells, index, self->owner, object, self->row, index);
}

gint ItemIndex(AtkObject* object) {
    const ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    return self->col < 0 ? self->row : self->col;
}

AtkStateSet* ItemStates(AtkObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    AtkStateSet* states = atk_state_set_new();
    const wxListCtrl* list = LiveList(self->owner);
    if (!list || self->row >= list->GetItemCount()) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
                               ATK_STATE_SHOWING, ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE})
        atk_state_set_add_state(states, state);
    if (list->GetItemState(self->row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED)
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    if (list->GetItemState(self->row, wxLIST_STATE_FOCUSED) & wxLIST_STATE_FOCUSED)
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    return states;
}

void ItemFinalize(GObject* object) {
    ItemAccessible* self = reinterpret_cast<ItemAccessible*>(object);
    ReleaseChildren(self->cells);
    g_free(self->name);
    g_free(self->description);
    G_OBJECT_CLASS(g_itemParentClass)->finalize(object);
}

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

// GTK makes a widget's accessible object by its class; the lists' widgets get theirs here,
// every other widget of the class the one that GTK makes.
struct ListEntry {
    wxListCtrl* list;
    std::string name;
    const RowInfo* info;  // the rows' descriptions
};
std::map<GtkWidget*, ListEntry> g_lists;
std::map<GtkWidgetClass*, AtkObject* (*)(GtkWidget*)> g_classAccessible;

ListAccessible* ExistingAccessible(GtkWidget* widget) {
    return static_cast<ListAccessible*>(g_object_get_data(G_OBJECT(widget), LIST_ACCESSIBLE_KEY));
}

const RowInfo* InfoOf(ListAccessible* owner) {
    const auto entry = g_lists.find(gtk_accessible_get_widget(GTK_ACCESSIBLE(owner)));
    return entry == g_lists.end() ? nullptr : entry->second.info;
}

void OnListWidgetDestroyed(GtkWidget* widget, gpointer) {
    if (ListAccessible* accessible = ExistingAccessible(widget)) {
        accessible->list = nullptr;
        gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
        g_object_set_data(G_OBJECT(widget), LIST_ACCESSIBLE_KEY, nullptr);  // drops it
    }
    g_lists.erase(widget);
}

AtkObject* GetAccessible(GtkWidget* widget) {
    const auto list = g_lists.find(widget);
    if (list == g_lists.end()) {
        for (GType type = G_OBJECT_TYPE(widget); type; type = g_type_parent(type)) {
            const auto made = g_classAccessible.find(static_cast<GtkWidgetClass*>(g_type_class_peek(type)));
            if (made != g_classAccessible.end()) return made->second(widget);
        }
        return nullptr;
    }
    if (ListAccessible* existing = ExistingAccessible(widget)) return ATK_OBJECT(existing);
    AtkObject* accessible = ATK_OBJECT(g_object_new(ListAccessibleType(), "widget", widget, nullptr));
    reinterpret_cast<ListAccessible*>(accessible)->list = list->second.list;
    atk_object_initialize(accessible, widget);
    atk_object_set_role(accessible, ATK_ROLE_TABLE);
    atk_object_set_name(accessible, list->second.name.c_str());
    g_object_set_data_full(G_OBJECT(widget), LIST_ACCESSIBLE_KEY, accessible, g_object_unref);
    return accessible;
}

void ServeAccessible(wxListCtrl* list, const wxString& name, const RowInfo* info) {
    GtkWidget* widget = list->GetHandle();
    GtkWidgetClass* klass = GTK_WIDGET_GET_CLASS(widget);
    if (klass->get_accessible != GetAccessible) {
        g_classAccessible[klass] = klass->get_accessible;
        klass->get_accessible = GetAccessible;
    }
    g_lists[widget] = ListEntry{list, name.utf8_string(), info};
    g_signal_connect(widget, "destroy", G_CALLBACK(OnListWidgetDestroyed), nullptr);
}

void StopServing(wxListCtrl* list) {
    GtkWidget* widget = list->GetHandle();
    if (ListAccessible* accessible = ExistingAccessible(widget)) accessible->list = nullptr;
    g_lists.erase(widget);
}

void AnnounceRow(wxListCtrl* list, long row) {
    ListAccessible* accessible = ExistingAccessible(list->GetHandle());
    if (!accessible) return;  // nobody has asked for the table yet
    AtkObject* child = ListChild(ATK_OBJECT(accessible), static_cast<gint>(row));
    if (!child) return;
    g_signal_emit_by_name(accessible, "children-changed::add", static_cast<guint>(row), child);
    g_object_unref(child);
}

void AnnounceDescription(wxListCtrl* list, long row) {
    ListAccessible* accessible = ExistingAccessible(list->GetHandle());
    if (!accessible || static_cast<guint>(row) >= accessible->rows->len) return;  // never asked for
    g_object_notify(G_OBJECT(g_ptr_array_index(accessible->rows, row)), "accessible-description");
}

}  // namespace
#else
namespace {
void ServeAccessible(wxListCtrl*, const wxString&, const RowInfo*) {}
void StopServing(wxListCtrl*) {}
void AnnounceRow(wxListCtrl*, long) {}
void AnnounceDescription(wxListCtrl*, long) {}
}  // namespace
#endif

GatewayListAssist::GatewayListAssist(wxListCtrl* list, const wxString& name) : m_list(list) {
    m_list->Bind(wxEVT_CHAR, &GatewayListAssist::OnChar, this);
    Rows()->Bind(wxEVT_MOTION, &GatewayListAssist::OnMotion, this);
    Rows()->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        m_tipRow = -1;
        event.Skip();
    });
    ServeAccessible(m_list, name, &m_info);
}

GatewayListAssist::~GatewayListAssist() {
    StopServing(m_list);
    m_list->Unbind(wxEVT_CHAR, &GatewayListAssist::OnChar, this);
    Rows()->Unbind(wxEVT_MOTION, &GatewayListAssist::OnMotion, this);
}

wxWindow* GatewayListAssist::Rows() const {
    // The toolkit's generic list draws its rows in its first child, under its heading.
    return m_list->GetChildren().empty() ? m_list : m_list->GetChildren().GetFirst()->GetData();
}

int GatewayListAssist::FrameHeight() const {
    return m_list->GetSize().y - Rows()->GetClientSize().y;
}

void GatewayListAssist::RowAdded(long row) {
    // The focus mark shows where the keys start before anything is selected.
    if (m_list->GetItemCount() > 0 &&
        m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) < 0)
        m_list->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    AnnounceRow(m_list, row);
}

wxString GatewayListAssist::SelectedRowText() const {
    const long row = SelectedRow(m_list);
    if (row < 0) return wxString();
    wxString text = RowText(m_list, row, "\t");
    if (m_info.copied)
        for (const std::string& field : m_info.copied(row)) text += "\t" + wxString::FromUTF8(field);
    return text;
}

void GatewayListAssist::SetRowInfo(RowInfo info) { m_info = std::move(info); }

void GatewayListAssist::RowDescriptionChanged(long row) { AnnounceDescription(m_list, row); }

void GatewayListAssist::OnChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const long count = m_list->GetItemCount();
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 3 || key == 'C' || key == 'c')) {
        const wxString text = SelectedRowText();
        if (!text.empty() && wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(text));
            wxTheClipboard->Close();
        }
        return;
    }
    // The list moves its focus mark with these keys but selects only from a selected row, and
    // Space and Enter only act on a selected row: with none, they select as from the mark.
    if (event.HasModifiers() || count == 0 || m_list->GetSelectedItemCount() > 0) {
        event.Skip();
        return;
    }
    const long marked = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const long from = marked >= 0 ? marked : 0;
    const long page = std::max(1, m_list->GetCountPerPage() - 1);
    long row = -1;
    switch (key) {
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_DOWN:
    case WXK_UP:
        row = from;  // the marked row first, as a click would
        break;
    case WXK_HOME:
        row = 0;
        break;
    case WXK_END:
        row = count - 1;
        break;
    case WXK_PAGEDOWN:
        row = marked >= 0 ? std::min(count - 1, from + page) : 0;
        break;
    case WXK_PAGEUP:
        row = std::max(0L, from - page);
        break;
    default:
        event.Skip();
        return;
    }
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(row);
}

void GatewayListAssist::OnMotion(wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long row = m_list->HitTest(event.GetPosition(), flags);
    // The column under the pointer, by the cells' places as the list reports them.
    const wxPoint at = m_list->ScreenToClient(Rows()->ClientToScreen(event.GetPosition()));
    int col = -1;
    wxRect cell;
    for (int c = 0; row >= 0 && c < m_list->GetColumnCount(); ++c)
        if (m_list->GetSubItemRect(row, c, cell) && at.x >= cell.x && at.x < cell.GetRight() + 1) {
            col = c;
            break;
        }
    if (row == m_tipRow && col == m_tipCol) return;
    m_tipRow = row;
    m_tipCol = col;
    wxString tip;
    if (row >= 0 && col >= 0) {
        const wxString text = m_list->GetItemText(row, col);
        if (Rows()->GetTextExtent(text).x + Rows()->FromDIP(CELL_PADDING) + IconWidth(m_list, col) >
            m_list->GetColumnWidth(col))
            tip = text;
    }
    if (row >= 0 && m_info.tooltip) {
        const wxString more = wxString::FromUTF8(m_info.tooltip(row));
        tip += (tip.empty() || more.empty() ? "" : "\n") + more;
    }
    if (tip.empty())
        Rows()->UnsetToolTip();
    else
        Rows()->SetToolTip(tip);
}
