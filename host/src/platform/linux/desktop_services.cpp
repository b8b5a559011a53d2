/*
 * Two services for the page's commands: putting text on the GTK clipboard, and adding up the
 * resident memory of the WebKit web processes below this one. The memory figure takes one pass
 * over /proc to record each process's name and parent, then a pass over that table which climbs
 * the parent links and reads page counts for the matches. Nothing is kept between calls, so each
 * call scans /proc afresh.
 */
#include "platform/linux/desktop_services.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace korvane::linux_host {

std::optional<std::string> copyToClipboard(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return "no clipboard on this display";
  // The length is in bytes, which is what size() gives, so multi-byte UTF-8 text is not cut short.
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
  // Offer it to a clipboard manager too, so the text outlives the program.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return std::nullopt;
}

namespace {

struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
};

// "pid (name) state ppid ...": the name may hold spaces and parentheses, so it ends at
// the last ")".
std::optional<ProcessEntry> readStat(const std::filesystem::path& dir) {
  std::ifstream file(dir / "stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  ProcessEntry entry;
  // Fields after the parent are left unread. For "42 (a) b) S 7" the name is "a) b" and the parent
  // 7.
  if (!(rest >> state >> entry.parent)) return std::nullopt;
  entry.name = line.substr(open + 1, close - open - 1);
  return entry;
}

bool descendsFrom(pid_t pid, pid_t ancestor, const std::map<pid_t, ProcessEntry>& table) {
  // The table is gathered while processes come and go, so its links may be stale or even circular;
  // the cap of 16 steps ends the climb regardless. The ancestor itself does not count as its own
  // descendant, since the comparison follows the step to the parent.
  for (int depth = 0; depth < 16 && pid > 1; ++depth) {
    const auto found = table.find(pid);
    if (found == table.end()) return false;
    pid = found->second.parent;
    if (pid == ancestor) return true;
  }
  return false;
}

std::optional<long long> residentBytes(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/statm");
  long long size = 0;
  long long resident = 0;
  if (!(file >> size >> resident)) return std::nullopt;
  // The second field of statm counts pages, not bytes: 1000 resident pages of 4096 bytes make
  // 4096000.
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

std::optional<WebProcessMemory> webProcessMemory() {
  std::map<pid_t, ProcessEntry> table;
  std::error_code error;
  // With the error code passed in, a /proc that cannot be opened gives an empty loop and so no
  // result, not an exception.
  for (const auto& dir : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = dir.path().filename().string();
    // Process folders have all-digit names; this also keeps std::stoi below from meeting text it
    // cannot convert.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto entry = readStat(dir.path())) table.emplace(std::stoi(name), std::move(*entry));
  }
  WebProcessMemory memory;
  const pid_t self = getpid();
  for (const auto& [pid, entry] : table) {
    // The kernel keeps 15 characters of the name: "WebKitWebProces".
    if (!entry.name.starts_with("WebKitWebProces") || !descendsFrom(pid, self, table)) continue;
    // A process may have ended since the scan; it is then left out of both the sum and the count.
    if (const auto bytes = residentBytes(pid)) {
      memory.residentBytes += *bytes;
      ++memory.processes;
    }
  }
  if (memory.processes == 0) return std::nullopt;
  return memory;
}

}  // namespace korvane::linux_host
