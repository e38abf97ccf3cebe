// The GTK front end: each dialog is a GTK window with its controls placed from the template
// (dialog units scaled to pixels), message boxes are GTK message dialogs. Texts of the system
// are 8-bit (Windows-1252) and become UTF-8 on the way in; "&" mnemonics become GTK's "_".
#include <gtk/gtk.h>

#include <cstring>
#include <map>

#include "dialog/dialog_internal.h"

namespace {

// Dialog units to pixels for GTK's larger default font.
const double kScaleX = 2.0, kScaleY = 2.4;

// The system's 8-bit text as UTF-8 (text that already is UTF-8 stays as it is).
std::string ToUtf8(const std::string &text) {
  // Plain ASCII passes this test unchanged. A lone 0xE9, the Windows-1252 e acute, is not valid
  // UTF-8 and is converted to the two bytes C3 A9.
  if (g_utf8_validate(text.c_str(), -1, nullptr)) return text;
  gchar *converted = g_convert(text.c_str(), -1, "UTF-8", "WINDOWS-1252", nullptr, nullptr, nullptr);
  // A failed conversion gives null, which becomes an empty text; g_free accepts null.
  std::string out = converted ? converted : "";
  g_free(converted);
  return out;
}

// Back to the system's 8-bit text, for the view.
std::string FromUtf8(const char *text) {
  if (!text) return std::string();
  gchar *converted = g_convert(text, -1, "WINDOWS-1252", "UTF-8", nullptr, nullptr, nullptr);
  // Text with characters outside Windows-1252 cannot be converted and is returned as the UTF-8 it
  // was.
  std::string out = converted ? converted : text;
  g_free(converted);
  return out;
}

// "&Save" becomes "_Save", "&&" a plain "&" and "_" a plain underscore.
std::string ToMnemonic(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The pair is tested before the single "&", otherwise "&&" would turn into two mnemonic marks.
    // "R&&D_1" becomes "R&D__1".
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (text[i] == '&') {
      out += '_';
    } else if (text[i] == '_') {
      out += "__";
    } else {
      out += text[i];
    }
  }
  return ToUtf8(out);
}

std::string FromMnemonic(const char *label) {
  // Undoes ToMnemonic, so the view shows the program's own spelling: "_Save" reads "&Save" again
  // and "R&D__1" reads "R&&D_1".
  std::string text = FromUtf8(label), out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 1 < text.size() && text[i + 1] == '_') {
      out += '_';
      ++i;
    } else if (text[i] == '_') {
      out += '&';
    } else if (text[i] == '&') {
      out += "&&";
    } else {
      out += text[i];
    }
  }
  return out;
}

// A message box's text: LF CR and CR LF pairs become plain line feeds.
std::string MessageText(const char *text) {
  std::string out;
  // Every carriage return is dropped, wherever it stands, and the line feeds stay.
  for (const char *p = text ? text : ""; *p; ++p)
    if (*p != '\r') out += *p;
  return ToUtf8(out);
}

struct GtkDialogWidgets;

// The data pointer of a control's signals. It leads from the widget back to the dialog and the
// control's id, and must live until the widget is destroyed.
struct ItemWidget {
  GtkDialogWidgets *owner;
  int id;
  int kind;
  GtkWidget *widget;
};

// Everything GTK holds for one running dialog. Open allocates it and hangs it on the state's
// frontEndData; Close frees it with its ItemWidget records.
struct GtkDialogWidgets {
  DialogState *state;
  GtkWidget *window = nullptr;
  std::map<int, ItemWidget *> items;
  bool updating = false;  // the program is setting the widgets: no notifications
  bool painted = false;
  guint paintSource = 0;
};

// Gives null before Open has finished and after Close, which Update, Close and View test for.
GtkDialogWidgets *WidgetsOf(const DialogState *state) {
  return static_cast<GtkDialogWidgets *>(state->frontEndData);
}

void OnClicked(GtkButton *, gpointer data) {
  ItemWidget *item = static_cast<ItemWidget *>(data);
  // Setting a check box from Update also emits "toggled". Without this test the program's own
  // change would count as a click and flip the state back.
  if (item->owner->updating) return;
  // GTK has already flipped a check box by now. DialogUserClick flips the stored state to match,
  // and the Update that follows sets the widget to the value it already has.
  DialogUserClick(item->owner->state->dialog, item->id);
}

void OnToggled(GtkToggleButton *, gpointer data) { OnClicked(nullptr, data); }

void OnChanged(GtkComboBox *combo, gpointer data) {
  ItemWidget *item = static_cast<ItemWidget *>(data);
  if (item->owner->updating) return;
  int active = gtk_combo_box_get_active(combo);
  // GTK reports -1 when no entry is active, which is no choice of the user's.
  if (active >= 0) DialogUserSelect(item->owner->state->dialog, item->id, active);
}

gboolean OnDelete(GtkWidget *, GdkEvent *, gpointer data) {
  // Closing the window counts as Escape, so the dialog's OnCancel decides whether it really ends.
  DialogUserKey(static_cast<GtkDialogWidgets *>(data)->state->dialog, VK_ESCAPE);
  return TRUE;  // the dialog closes itself when it has ended
}

gboolean OnKey(GtkWidget *, GdkEventKey *event, gpointer data) {
  CDialog *dialog = static_cast<GtkDialogWidgets *>(data)->state->dialog;
  // The result tells GTK whether the key is used up. A handled Return does not also press the
  // focused button, while a key refused by a disabled dialog goes on to GTK.
  if (event->keyval == GDK_KEY_Escape) return DialogUserKey(dialog, VK_ESCAPE);
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)
    return DialogUserKey(dialog, VK_RETURN);
  return FALSE;
}

// The dialog's paint runs after GTK has drawn it, outside the drawing itself, so that what it
// shows (message boxes included) comes over the visible dialog.
gboolean PaintIdle(gpointer data) {
  GtkDialogWidgets *w = static_cast<GtkDialogWidgets *>(data);
  // Cleared first, because the source goes away when this function returns and Close must not
  // remove it again. It also lets a draw during the paint, say under a message box, queue the next
  // one.
  w->paintSource = 0;
  // The dialog may have ended between the drawing and this idle call.
  if (w->state->ended) return G_SOURCE_REMOVE;
  DialogAccess::Paint(w->state->dialog);
  if (!w->painted) {
    // Set before the script runs: the script can open message boxes, whose event loop may draw and
    // paint this dialog again, and the script must not start twice.
    w->painted = true;
    // The paint handler itself may have ended the dialog, and then the script is not run.
    if (!w->state->ended) RunDialogScript(w->state->dialog);
  }
  return G_SOURCE_REMOVE;
}

gboolean OnDraw(GtkWidget *, cairo_t *, gpointer data) {
  GtkDialogWidgets *w = static_cast<GtkDialogWidgets *>(data);
  // One pending call is enough, so several draws before the next idle moment lead to a single
  // paint.
  if (!w->paintSource) w->paintSource = g_idle_add(PaintIdle, w);
  return FALSE;
}

void SetEntries(GtkWidget *widget, const DialogItem &item) {
  GtkComboBoxText *combo = GTK_COMBO_BOX_TEXT(widget);
  // The list is rebuilt in full for any change, the selection included. The "changed" signals this
  // causes are ignored because Update has set the updating flag.
  gtk_combo_box_text_remove_all(combo);
  for (const std::string &entry : item.entries)
    gtk_combo_box_text_append_text(combo, ToUtf8(entry).c_str());
  // CB_ERR is -1, which GTK takes as no active entry, so an empty selection needs no special case.
  gtk_combo_box_set_active(GTK_COMBO_BOX(widget), item.selection);
}

class GtkDialogFrontEnd : public DialogFrontEnd {
 public:
  const char *Name() const override { return "gtk"; }

  bool Open(DialogState *state, const DialogTemplate &tmpl) override {
    GtkDialogWidgets *w = new GtkDialogWidgets();
    w->state = state;
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w->window), ToUtf8(state->self.text).c_str());
    gtk_window_set_resizable(GTK_WINDOW(w->window), FALSE);
    gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(w->window), TRUE);
    GtkWidget *fixed = gtk_fixed_new();
    // A 200 x 100 unit dialog becomes 400 x 240 pixels here. The core's hidden window has its own,
    // smaller scale.
    gtk_widget_set_size_request(fixed, int(tmpl.cx * kScaleX), int(tmpl.cy * kScaleY));
    gtk_container_add(GTK_CONTAINER(w->window), fixed);
    for (const auto &item : state->items) {
      const DialogItemTemplate *t = nullptr;
      for (int i = 0; i < tmpl.itemCount; ++i)
        if (tmpl.items[i].id == item->id) t = &tmpl.items[i];
      if (!t) continue;
      ItemWidget *iw = new ItemWidget{w, item->id, item->kind, nullptr};
      switch (item->kind) {
        case DLGITEM_BUTTON:
          // Texts go in when the widget is made, but combo boxes start empty: their entries arrive
          // later through Update, from AddString.
          iw->widget = gtk_button_new_with_mnemonic(ToMnemonic(item->text).c_str());
          g_signal_connect(iw->widget, "clicked", G_CALLBACK(OnClicked), iw);
          break;
        case DLGITEM_CHECKBOX:
          iw->widget = gtk_check_button_new_with_mnemonic(ToMnemonic(item->text).c_str());
          g_signal_connect(iw->widget, "toggled", G_CALLBACK(OnToggled), iw);
          break;
        case DLGITEM_COMBOBOX:
          iw->widget = gtk_combo_box_text_new();
          g_signal_connect(iw->widget, "changed", G_CALLBACK(OnChanged), iw);
          break;
        default:
          iw->widget = gtk_label_new(ToUtf8(item->text).c_str());
          gtk_label_set_xalign(GTK_LABEL(iw->widget), 0.0f);
          break;
      }
      // Drop-down lists take their closed height; the template's includes the open list.
      int height = item->kind == DLGITEM_COMBOBOX ? -1 : int(t->cy * kScaleY);
      gtk_widget_set_size_request(iw->widget, int(t->cx * kScaleX), height);
      gtk_fixed_put(GTK_FIXED(fixed), iw->widget, int(t->x * kScaleX), int(t->y * kScaleY));
      w->items[item->id] = iw;
    }
    g_signal_connect(w->window, "delete-event", G_CALLBACK(OnDelete), w);
    g_signal_connect(w->window, "key-press-event", G_CALLBACK(OnKey), w);
    // Connected after the default handler, so the request to paint is made once the window has
    // drawn its content.
    g_signal_connect_after(w->window, "draw", G_CALLBACK(OnDraw), w);
    // The core finds the widgets through this pointer from now on. The window stays hidden until
    // RunModal, so OnInitDialog can fill it unseen.
    state->frontEndData = w;
    return true;
  }

  void Update(DialogState *state, const DialogItem &item) override {
    GtkDialogWidgets *w = WidgetsOf(state);
    if (!w) return;
    // Held for the whole update, so the signals these setters emit do not come back as acts of the
    // user.
    w->updating = true;
    // Compared by address, because the dialog's own item is not in the control list and is given
    // no id.
    if (&item == &state->self) {
      gtk_window_set_title(GTK_WINDOW(w->window), ToUtf8(item.text).c_str());
      // Making the window insensitive blocks all its controls at once without changing their own
      // enabled flags.
      gtk_widget_set_sensitive(w->window, item.enabled);
    } else if (ItemWidget *iw = w->items.count(item.id) ? w->items[item.id] : nullptr) {
      switch (item.kind) {
        // The button was made with mnemonics and keeps reading "_" that way, so a new label must
        // be translated just as the first one was.
        case DLGITEM_BUTTON: gtk_button_set_label(GTK_BUTTON(iw->widget), ToMnemonic(item.text).c_str()); break;
        case DLGITEM_CHECKBOX:
          gtk_button_set_label(GTK_BUTTON(iw->widget), ToMnemonic(item.text).c_str());
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(iw->widget), item.checked);
          break;
        case DLGITEM_COMBOBOX: SetEntries(iw->widget, item); break;
        default: gtk_label_set_text(GTK_LABEL(iw->widget), ToUtf8(item.text).c_str()); break;
      }
      gtk_widget_set_sensitive(iw->widget, item.enabled);
    }
    w->updating = false;
  }

  void RunModal(DialogState *state) override {
    GtkDialogWidgets *w = WidgetsOf(state);
    state->shown = true;
    // The first draw that follows queues PaintIdle, and so the first paint and the script.
    gtk_widget_show_all(w->window);
    gtk_window_present(GTK_WINDOW(w->window));
    while (!state->ended) gtk_main_iteration_do(TRUE);
    gtk_widget_hide(w->window);
  }

  void Close(DialogState *state) override {
    GtkDialogWidgets *w = WidgetsOf(state);
    state->shown = false;
    if (!w) return;
    // The pending idle call holds a pointer to w, so it has to go before w is deleted.
    if (w->paintSource) g_source_remove(w->paintSource);
    // Destroyed before the records are deleted, because the signal handlers still point at them.
    gtk_widget_destroy(w->window);
    for (auto &item : w->items) delete item.second;
    delete w;
    state->frontEndData = nullptr;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  int MessageBox(HWND, const char *text, const char *caption, UINT type) override {
    // Recorded before the box opens and with the text as passed in, so the record holds neither
    // the converted characters nor the user's answer.
    RecordMessageBox(text, caption, type);
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    // The icon sits in bits 4 to 7 and the button set in bits 0 to 3: 0x34 is a warning icon
    // (0x30) with Yes and No (0x04).
    switch (type & 0xF0) {
      case MB_ICONHAND: kind = GTK_MESSAGE_ERROR; break;
      case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
      case MB_ICONEXCLAMATION: kind = GTK_MESSAGE_WARNING; break;
      case MB_ICONASTERISK: kind = GTK_MESSAGE_INFO; break;
      default: break;
    }
    GtkButtonsType buttons = GTK_BUTTONS_OK;
    switch (type & 0xF) {
      case MB_OKCANCEL: buttons = GTK_BUTTONS_OK_CANCEL; break;
      case MB_YESNO: buttons = GTK_BUTTONS_YES_NO; break;
      // GTK has no ready set of three buttons, so the box starts without any and they are added
      // below.
      case MB_YESNOCANCEL: buttons = GTK_BUTTONS_NONE; break;
      default: break;
    }
    // The text goes in through "%s", so a percent sign in a message is shown and not read as a
    // format.
    GtkWidget *box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind, buttons, "%s",
                                            MessageText(text).c_str());
    if ((type & 0xF) == MB_YESNOCANCEL)
      gtk_dialog_add_buttons(GTK_DIALOG(box), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                             "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_title(GTK_WINDOW(box), ToUtf8(caption ? caption : "").c_str());
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    // Runs its own event loop until the box is answered, so the caller gets the answer as a plain
    // return value while other windows go on drawing.
    gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    switch (response) {
      case GTK_RESPONSE_OK: return IDOK;
      case GTK_RESPONSE_YES: return IDYES;
      case GTK_RESPONSE_NO: return IDNO;
      // Reached by the Cancel button and by closing the box without a button. A box that has only
      // OK answers IDOK even then, the others IDCANCEL.
      default: return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
    }
  }

  bool View(const DialogState *state, DialogView *view) const override {
    const GtkDialogWidgets *w = WidgetsOf(state);
    // The values below are read back from the widgets and not from the stored state, so a view
    // tells what GTK really shows.
    if (!w) return false;
    *view = DialogView();
    view->visible = gtk_widget_get_visible(w->window) && !state->ended;
    view->caption = FromUtf8(gtk_window_get_title(GTK_WINDOW(w->window)));
    for (const auto &item : state->items) {
      auto found = w->items.find(item->id);
      // A control for which Open made no widget is left out of the view.
      if (found == w->items.end()) continue;
      GtkWidget *widget = found->second->widget;
      DialogItemView v;
      v.id = item->id;
      v.kind = item->kind;
      // This is the widget's own flag, so the controls of a disabled dialog still report the state
      // they were given themselves.
      v.enabled = gtk_widget_get_sensitive(widget);
      switch (item->kind) {
        case DLGITEM_BUTTON: v.text = FromMnemonic(gtk_button_get_label(GTK_BUTTON(widget))); break;
        case DLGITEM_CHECKBOX:
          v.text = FromMnemonic(gtk_button_get_label(GTK_BUTTON(widget)));
          v.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
          break;
        case DLGITEM_COMBOBOX: {
          GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
          GtkTreeIter iter;
          for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
               ok = gtk_tree_model_iter_next(model, &iter)) {
            gchar *text = nullptr;
            // Column 0 holds the entry's text. GTK returns a copy, which has to be freed, and the
            // -1 ends the argument list.
            gtk_tree_model_get(model, &iter, 0, &text, -1);
            v.entries.push_back(FromUtf8(text));
            g_free(text);
          }
          v.selection = gtk_combo_box_get_active(GTK_COMBO_BOX(widget));
          break;
        }
        default: v.text = FromUtf8(gtk_label_get_text(GTK_LABEL(widget))); break;
      }
      view->items.push_back(v);
    }
    return true;
  }
};

}  // namespace

DialogFrontEnd *CreateGtkDialogFrontEnd() {
  // Unlike gtk_init, this returns false when there is no display and does not end the program,
  // which lets the caller fall back to the headless front end.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return new GtkDialogFrontEnd();
}
