#include "platform/gtk/accessible_name.h"

namespace nurisol::gtk {

void setAccessibleName(GtkWidget* widget, const std::string& name) {
  // GTK joins the name with the text of the widgets it is labelled by: the name alone, once.
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
}

}  // namespace nurisol::gtk
