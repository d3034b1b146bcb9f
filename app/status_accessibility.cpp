/*
 * Copies the status bar's texts onto its accessible object under GTK 3 and does nothing on other
 * toolkits; a null bar, widget or accessible object ends the call early.
 */
#include "app/status_accessibility.h"

#include <wx/statusbr.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

void ExposeStatusTexts(wxStatusBar* bar) {
    if (!bar) return;
#ifdef __WXGTK3__
    GtkWidget* widget = bar->GetHandle();
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (!accessible) return;
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    // Field 1 exists only from two fields on, so a single-field bar gets an empty name.
    const wxString message = bar->GetFieldsCount() > 1 ? bar->GetStatusText(1) : wxString();
    // Setting the name tells listening screen readers, so only a change is set.
    const char* name = atk_object_get_name(accessible);
    if (!name || wxString::FromUTF8(name) != message)
        atk_object_set_name(accessible, message.utf8_str());
    atk_object_set_description(accessible, bar->GetStatusText(0).utf8_str());
#else
    (void)bar;
#endif
}
