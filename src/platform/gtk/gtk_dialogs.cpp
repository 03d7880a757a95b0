/*
 * Shows the file choosers and message boxes the pages ask for and answers each through a callback.
 * A call looks up the parent window by label, configures a dialog, puts the callback in a heap
 * record, connects "response" and returns at once. The response handler reads the result, frees
 * the record and only then runs the callback. Nothing is shared between dialogs but the window
 * lookup, so several may be open at once.
 */
#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

#include <gtk/gtk.h>

namespace qelt::platform::gtk {
namespace {

// Turns each filter into a GtkFileFilter with one glob per extension. Extensions come without the
// dot, since "*." is put in front of each.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // Case-insensitive by listing both spellings of each letter.
            std::string pattern = "*.";
            // "mp3" becomes "*.[mM][pP]3": letters turn into a two-letter set, other characters
            // are copied as they stand. The casts to unsigned char are needed because the ctype
            // functions are undefined for negative values.
            for (char c : ext) {
                if (std::isalpha(static_cast<unsigned char>(c))) {
                    pattern += '[';
                    pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    pattern += ']';
                } else {
                    pattern += c;
                }
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
    }
}

// One running file dialog; freed when it answers.
template <class Done> struct Pending {
    // A native chooser is no widget and GTK does not keep it alive, so this reference must last
    // until the response arrives.
    gobject_ptr<GtkFileChooserNative> dialog;
    Done done;
};

// Each method returns before the person has answered; `done` runs later from the main loop, inside
// the dialog's response signal.
class GtkDialogs final : public Dialogs {
  public:
    explicit GtkDialogs(WindowLookup windows) : windows_(std::move(windows)) {}

    // Answers with the chosen paths, or with an empty list when the dialog is cancelled or closed.
    // `directory` switches the chooser from files to folders.
    void open(std::string_view window, OpenDialogOptions options,
              std::function<void(std::vector<std::string>)> done) override {
        const auto action =
            options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        auto* pending = new Pending<std::function<void(std::vector<std::string>)>>{
            gobject_ptr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
                options.title.c_str(), windows_(window), action, "Открыть", "Отмена")),
            std::move(done)};
        auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
        gtk_file_chooser_set_select_multiple(chooser, options.multiple);
        // Limits the choice to local files, as the answer is read as file names and not as URIs.
        gtk_file_chooser_set_local_only(chooser, TRUE);
        add_filters(chooser, options.filters);
        g_signal_connect(pending->dialog.get(), "response",
                         G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                             auto* p =
                                 static_cast<Pending<std::function<void(std::vector<std::string>)>>*>(data);
                             std::vector<std::string> paths;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                                 // The caller owns both the strings and the list, so each string
                                 // is freed once copied and the list after the loop.
                                 for (GSList* f = files; f; f = f->next) {
                                     paths.emplace_back(static_cast<char*>(f->data));
                                     g_free(f->data);
                                 }
                                 g_slist_free(files);
                             }
                             // The callback is moved out first because deleting the record would
                             // destroy it. Running it last means it may open another dialog with
                             // nothing of this one left in the record. GObject holds its own
                             // reference during the emission, so dropping ours here does not free
                             // the dialog under the handler.
                             auto done = std::move(p->done);
                             delete p;
                             done(std::move(paths));
                         }),
                         pending);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog.get()));
    }

    // Answers with one path, or nullopt when the dialog is cancelled or gives no file name. It
    // only picks the path; nothing is written here.
    void save(std::string_view window, SaveDialogOptions options,
              std::function<void(std::optional<std::string>)> done) override {
        auto* pending = new Pending<std::function<void(std::optional<std::string>)>>{
            gobject_ptr<GtkFileChooserNative>::adopt(
                gtk_file_chooser_native_new(options.title.c_str(), windows_(window),
                                            GTK_FILE_CHOOSER_ACTION_SAVE, "Сохранить", "Отмена")),
            std::move(done)};
        auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
        // GTK itself asks before an existing file is chosen, so an accepted path may name a file
        // that exists.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        add_filters(chooser, options.filters);
        if (!options.default_path.empty()) {
            const auto slash = options.default_path.rfind('/');
            // An absolute default is split at its last slash: "/home/a/b.txt" gives the folder
            // "/home/a/" and the name "b.txt". Keeping the slash in the folder part makes "/b.txt"
            // give "/" and not an empty folder.
            if (slash != std::string::npos && options.default_path.front() == '/') {
                gtk_file_chooser_set_current_folder(chooser,
                                                    options.default_path.substr(0, slash + 1).c_str());
                gtk_file_chooser_set_current_name(chooser, options.default_path.substr(slash + 1).c_str());
            } else {
                // A bare name such as "b.txt" is only proposed as the name, and the folder is left
                // to the chooser.
                gtk_file_chooser_set_current_name(chooser, options.default_path.c_str());
            }
        }
        g_signal_connect(pending->dialog.get(), "response",
                         G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                             auto* p =
                                 static_cast<Pending<std::function<void(std::optional<std::string>)>>*>(data);
                             std::optional<std::string> path;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                     path = name;
                                     g_free(name);
                                 }
                             }
                             auto done = std::move(p->done);
                             delete p;
                             done(std::move(path));
                         }),
                         pending);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog.get()));
    }

    // Answers true for the OK button and false for every other way out. Kinds other than warning
    // and error are shown as information.
    void ask(std::string_view window, AskOptions options, std::function<void(bool)> done) override {
        const auto type = options.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                          : options.kind == MessageKind::error ? GTK_MESSAGE_ERROR
                                                               : GTK_MESSAGE_INFO;
        // The message goes through "%s" so that a percent sign in it is not read as a format. GTK
        // owns this top-level window until it is destroyed, so the record needs no reference to it
        // and holds the callback alone.
        GtkWidget* dialog = gtk_message_dialog_new(windows_(window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                                   "%s", options.message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        // Without a cancel label the box has the OK button alone.
        if (!options.cancel_label.empty())
            gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);
        // Enter presses OK unless the focus is on another button.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        auto* pending = new std::function<void(bool)>(std::move(done));
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                             auto* answer = static_cast<std::function<void(bool)>*>(data);
                             auto done = std::move(*answer);
                             delete answer;
                             // The box is destroyed before the callback runs, so a callback that
                             // opens a new dialog does not stack it over this one.
                             gtk_widget_destroy(GTK_WIDGET(d));
                             // Closing the box by Escape or the title bar arrives as
                             // GTK_RESPONSE_DELETE_EVENT and so counts as false.
                             done(response == GTK_RESPONSE_OK);
                         }),
                         pending);
        gtk_widget_show_all(dialog);
    }

  private:
    WindowLookup windows_;
};

} // namespace

std::unique_ptr<Dialogs> make_gtk_dialogs(WindowLookup windows) {
    return std::make_unique<GtkDialogs>(std::move(windows));
}

} // namespace qelt::platform::gtk
