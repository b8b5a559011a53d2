/*
 * Decides where a WebKit download is written. The context's download-started signal hooks handlers
 * onto the new download; when WebKit asks for a destination, the suggested name is passed through
 * safeDownloadName and then goes either to a save dialog or straight into the configured folder.
 * An empty destination cancels the download. The window and the folder sit in one static state,
 * which travels through the signals as user data.
 */
#include "platform/linux/downloads.h"

#include <cstdio>
#include <string>

#include "core/desktop_texts.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/guarded.h"

namespace korvane::linux_host {

namespace {

struct DownloadState {
  GtkWindow* window = nullptr;
  std::string saveDir;
};

// GLib returns null when the user has no download folder configured, hence the home folder. Both
// strings belong to GLib and are not freed here.
std::string downloadFolder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

// The chosen file as a URI, or empty when the user cancelled.
std::string askForDestination(GtkWindow* window, const std::string& name) {
  const GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      "保存导出文件", window, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, downloadFolder().c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  // Runs a nested main loop until the user answers, so other handlers and queued tasks can run
  // before this returns.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return {};
  const GCharPtr uri(gtk_file_chooser_get_uri(chooser));
  return uri ? uri.get() : "";
}

// g_filename_to_uri takes absolute paths only: a relative folder yields null, then an empty text,
// and the caller cancels the download.
std::string uriInFolder(const std::string& folder, const std::string& name) {
  const GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
  const GCharPtr uri(g_filename_to_uri(path.get(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

void decideDestination(WebKitDownload* download, const char* suggested,
                       const DownloadState& state) {
  const std::string name = safeDownloadName(suggested ? suggested : "");
  const std::string destination = state.saveDir.empty() ? askForDestination(state.window, name)
                                                        : uriInFolder(state.saveDir, name);
  if (destination.empty()) {
    webkit_download_cancel(download);
    return;
  }
  // In the dialog the user has already confirmed replacing a file, and WebKit would otherwise fail
  // the download on an existing one. With a configured folder an existing file is replaced without
  // a question.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, destination.c_str());
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) noexcept {
  guarded("saving a download",
          [&] { decideDestination(download, suggested, *static_cast<DownloadState*>(data)); });
  // TRUE tells WebKit the destination has been dealt with here, so no further handler is asked.
  return TRUE;
}

// A cancelled download is reported by WebKit as a failure too, so dismissing the dialog also
// prints a line here.
void onDownloadFailed(WebKitDownload*, GError* error, gpointer) noexcept {
  std::fprintf(stderr, "download failed: %s\n", error ? error->message : "unknown error");
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), nullptr);
}

}  // namespace

void attachDownloads(WebKitWebContext* web, GtkWindow* window, const std::string& saveDir) {
  // One window per process: the state lives as long as the process does.
  static DownloadState stateOfWindow;
  // Filled before the signal is connected, as the handlers get only the address of this state.
  stateOfWindow = DownloadState{window, saveDir};
  g_signal_connect(web, "download-started", G_CALLBACK(onDownloadStarted), &stateOfWindow);
}

}  // namespace korvane::linux_host
