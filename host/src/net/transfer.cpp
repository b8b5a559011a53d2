/*
 * Runs HTTP GETs side by side on one curl multi handle and turns each finish into an HttpOutcome.
 * performConcurrently starts the requests in a TransferGroup and polls it until they are done, the
 * callback asks to stop or the token stops. Each started request owns a Transfer, which curl's
 * callbacks fill with body bytes, header progress and refusals. When curl reports an end,
 * outcomeOf classifies it from that state, and only then is the transfer dropped. Received bytes
 * are summed over the group to decide whether freed memory is handed back to the system.
 */
#include "transfer.h"

#include <curl/curl.h>
#ifdef __linux__
#include <malloc.h>
#endif
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "records.h"
#include "trust_store.h"
#include "url/url.h"

namespace korvane::net {

// Kinds can combine: a timeout before the connection is up reads "timeout+connect", followed by
// the causes. "error" appears only when no kind applies.
std::string transportDetail(const TransportError& error) {
  std::vector<std::string> kinds;
  if (error.code == CURLE_OPERATION_TIMEDOUT || error.osErrno == ETIMEDOUT)
    kinds.emplace_back("timeout");
  if (!error.connected) kinds.emplace_back("connect");
  if (error.code == CURLE_BAD_CONTENT_ENCODING) kinds.emplace_back("decode");
  if (error.code == CURLE_PARTIAL_FILE || error.code == CURLE_WRITE_ERROR)
    kinds.emplace_back("body");
  if (kinds.empty()) kinds.emplace_back("error");

  std::vector<std::string> causes{curl_easy_strerror(static_cast<CURLcode>(error.code))};
  // The client's message is left out when it merely repeats the generic text for the code.
  if (!error.message.empty() && error.message != causes.front()) causes.push_back(error.message);
  if (error.osErrno != 0) causes.emplace_back(std::strerror(static_cast<int>(error.osErrno)));

  std::string detail;
  for (const auto& kind : kinds) detail += (detail.empty() ? "" : "+") + kind;
  for (std::size_t i = 0; i < causes.size() && i < 3; ++i) detail += " | " + causes[i];
  return detail;
}

std::string connectPin(const std::string& host, int urlPort, const std::string& address, int port,
                       const NetConfig& config) {
  const std::string dialled = dialledAddress(config, address);
  // Colons separate the fields of a pin, so a bare IPv6 address would be split: host "h" with ::1
  // gives "h:443:[::1]:8443".
  const std::string shown = isIpv6(dialled) ? "[" + dialled + "]" : dialled;
  return host + ":" + std::to_string(urlPort) + ":" + shown + ":" + std::to_string(port);
}

namespace {

// Every connection verifies against the shared store, read once, instead of libcurl
// reading the system bundle for each one.
CURLcode useTrustStore(CURL*, void* sslContext, void* store) {
  // The set1 form takes a reference of its own, so freeing the SSL context leaves the shared store
  // alive for other connections.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

}  // namespace

// State of one running request. Curl keeps raw pointers to this object and to its error buffer, so
// it must not move while the handle lives; the group holds it through a unique_ptr for that
// reason.
struct TransferGroup::Transfer {
  std::size_t index = 0;
  HttpRequest request;
  // Non-empty once a redirect was refused; outcomeOf reports it instead of curl's own error.
  std::string refusedRedirect;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* pins = nullptr;
  std::size_t maxBody = 0;
  // Taken from the requested URL; selects whether the TLS or the TCP connect time proves a
  // connection.
  bool https = true;
  std::string body;
  std::size_t received = 0;  // body bytes seen, kept or not
  // Tells our own size cap apart from other write failures, since curl reports a generic write
  // error for both.
  bool overflow = false;
  // Status of the header block now being read, which may belong to a redirect or an interim
  // answer.
  long pendingStatus = 0;
  bool headersComplete = false;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The handle goes first because it still refers to both lists. Freeing a null list does
    // nothing, so a half-built transfer can be destroyed too.
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(pins);
  }
};

namespace {

using Transfer = TransferGroup::Transfer;

// Gives a body's memory back at once (a cleared string keeps its capacity).
void release(std::string& body) { std::string().swap(body); }

// Appends to the body within the cap. A body of announced length gets exactly that much
// room up front, so a large answer never passes through a buffer twice its size.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Checked before appending, so the buffer never exceeds the cap: with a cap of 10 and 8 bytes
  // held, a chunk of 3 is rejected. Returning 0 for a non-empty chunk makes curl abort.
  if (transfer->body.size() + bytes > transfer->maxBody) {
    transfer->overflow = true;
    release(transfer->body);
    return 0;
  }
  // Only a first chunk can find the body empty, so the room is reserved once. Curl gives -1 for an
  // unknown length, and the body then grows as it arrives.
  if (transfer->body.empty()) {
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<std::size_t>(announced) <= transfer->maxBody)
      transfer->body.reserve(static_cast<std::size_t>(announced));
  }
  transfer->body.append(data, bytes);
  transfer->received += bytes;
  return bytes;
}

bool isFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of a "Location" header line, or none for any other line.
std::optional<std::string> locationOf(std::string_view line) {
  constexpr std::string_view name = "location:";
  if (line.size() < name.size() ||
      !std::equal(name.begin(), name.end(), line.begin(),
                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
    return std::nullopt;
  line.remove_prefix(name.size());
  const auto first = line.find_first_not_of(" \t");
  // Curl passes header lines with their line ending, which is cut along with trailing blanks:
  // "Location: /a" and CR LF gives "/a".
  const auto last = line.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::string();
  return std::string(line.substr(first, last - first + 1));
}

// Checks a redirect before the client follows it; true when it may be followed.
bool checkRedirect(Transfer& transfer, const std::string& location) {
  char* current = nullptr;
  // At this point the effective URL is that of the hop that sent the header, the right base for a
  // relative location.
  curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
  const auto next = resolveReference(current != nullptr ? current : "", location);
  // Needs redirectRefusal to be set, which readHeader tests first. A location that does not
  // resolve is refused without asking it.
  const auto refusal = next ? transfer.request.redirectRefusal(*next)
                            : "redirect to " + location + " refused: not a URL";
  if (refusal) transfer.refusedRedirect = *refusal;
  return !refusal;
}

// Notes when the header block of the final answer has ended, so that a later failure is
// known to be one of reading the body rather than of reaching the server; stops at a
// redirect the request may not follow.
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // The status line precedes the other headers of its block, so pendingStatus already belongs to
  // this answer. Returning 0 makes curl give up before it contacts the next host.
  if (isFollowedRedirect(transfer->pendingStatus) && transfer->request.redirectRefusal) {
    if (const auto location = locationOf(line); location && !checkRedirect(*transfer, *location))
      return 0;
  }
  // Every answer in a redirect chain opens with its own status line, which replaces the previous
  // status: "HTTP/1.1 302 Found" stores 302. A line without a space stores 0.
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    transfer->pendingStatus = space == std::string_view::npos
                                  ? 0
                                  : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (line == "\r\n" || line == "\n") {
    const long status = transfer->pendingStatus;
    // An empty line ends a block. Interim 1xx and 3xx answers do not count as final, so after a
    // 302 a failure to reach the next host is still a transport failure.
    transfer->headersComplete = status >= 200 && (status < 300 || status >= 400);
  }
  return size * count;
}

// Curl copies each string, so the items need not outlive the call. The caller owns the list, and
// no items give null, which curl takes as an empty list.
curl_slist* toList(const std::vector<std::string>& items) {
  curl_slist* list = nullptr;
  for (const auto& item : items) list = curl_slist_append(list, item.c_str());
  return list;
}

// The override's "resolve" answers stand for the system resolver in tests and the offline
// demo: the client's own lookups (a redirect to another host) use them too. After the
// request's own pins, so those win.
std::vector<std::string> overridePins(const NetConfig& config) {
  std::vector<std::string> pins;
  for (const auto& [name, addresses] : config.resolve) {
    // A pin needs one concrete host name and something to dial. Of several addresses only the
    // first is used.
    if (name == "*" || addresses.empty()) continue;
    pins.push_back(connectPin(name, 443, addresses.front(), config.httpsPort, config));
    pins.push_back(connectPin(name, 80, addresses.front(), config.httpPort, config));
  }
  return pins;
}

// Returns false at the first option curl rejects, as the later ones are then skipped. Both lists
// already belong to the transfer, so its destructor frees them in that case as well.
bool setUp(Transfer& transfer, const HttpRequest& request, const NetConfig& config,
           X509_STORE* roots) {
  CURL* easy = transfer.easy;
  const char* protocols = request.httpsOnly ? "https" : "http,https";
  transfer.headers = toList(request.headers);
  transfer.pins = toList(request.connectTo);
  for (const auto& pin : overridePins(config))
    transfer.pins = curl_slist_append(transfer.pins, pin.c_str());
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                              static_cast<long>(request.timeout.count())) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str()) == CURLE_OK;
  // An empty list overrides a no_proxy variable in the environment, which could otherwise make
  // curl skip the proxy chosen by the caller.
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROXY, "") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECT_TO, transfer.pins) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK;
  // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // Lets curl refuse an answer by its announced length before reading it; writeBody enforces the
  // same cap when no length was announced.
  ok = ok && curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                              static_cast<curl_off_t>(transfer.maxBody)) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, readHeader) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error) == CURLE_OK;
  // The way back from a finished handle to its Transfer, read in collectFinished.
  ok = ok && curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer) == CURLE_OK;
  if (ok && roots != nullptr) {
    // Clearing both locations stops curl from loading its own roots next to the shared store. The
    // store pointer is only borrowed here; the group's roots_ keeps it alive. Without a store curl
    // uses its defaults, and verification stays on.
    ok = curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, useTrustStore) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, roots) == CURLE_OK;
  }
  return ok;
}

std::string oversizeDetail(const Transfer& transfer) {
  return "body: response body exceeds " + std::to_string(transfer.maxBody) + " bytes";
}

bool changedHost(Transfer& transfer) {
  char* effective = nullptr;
  curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
  const auto requested = parseUrlWithHost(transfer.request.url);
  const auto answered = parseUrlWithHost(effective != nullptr ? effective : "");
  // A URL that cannot be parsed, on either side, counts as a changed host.
  return !requested || !answered || requested->host != answered->host;
}

// Must run while the easy handle still exists. The order of the tests matters: a refused redirect
// and an oversized body both reach curl as write errors, so the flags set by the callbacks are
// examined before the general cases.
HttpOutcome outcomeOf(Transfer& transfer, CURLcode code) {
  HttpOutcome outcome;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &outcome.status);
  if (code == CURLE_OK) {
    // Any HTTP status counts as answered, a 500 included; judging the status is left to the
    // caller.
    outcome.kind = HttpOutcome::Kind::Answered;
    outcome.body = std::move(transfer.body);
    outcome.changedHost = changedHost(transfer);
    return outcome;
  }
  release(transfer.body);
  if (!transfer.refusedRedirect.empty()) {
    outcome.kind = HttpOutcome::Kind::TransportFailed;
    outcome.detail = "error | " + transfer.refusedRedirect;
    return outcome;
  }
  if (transfer.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    outcome.kind = HttpOutcome::Kind::BodyFailed;
    outcome.detail = oversizeDetail(transfer);
    return outcome;
  }
  // The final answer's headers had arrived, so the server was reached and what failed was the
  // body.
  if (transfer.headersComplete) {
    outcome.kind = HttpOutcome::Kind::BodyFailed;
    outcome.detail = std::string("body: ") +
                     (transfer.error[0] != '\0' ? transfer.error : curl_easy_strerror(code));
    return outcome;
  }
  TransportError error;
  error.code = code;
  error.message = transfer.error;
  curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &error.osErrno);
  curl_off_t connectedAt = 0;
  curl_easy_getinfo(transfer.easy,
                    transfer.https ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                    &connectedAt);
  // The time stays 0 until the connection is up, or for https until the TLS handshake is done. A
  // server that accepts TCP but stalls in TLS is therefore not connected.
  error.connected = connectedAt > 0;
  outcome.kind = HttpOutcome::Kind::TransportFailed;
  outcome.stalledConnecting = code == CURLE_OPERATION_TIMEDOUT && !error.connected;
  outcome.detail = transportDetail(error);
  return outcome;
}

HttpOutcome clientFailure(const std::string& why) {
  HttpOutcome outcome;
  outcome.kind = HttpOutcome::Kind::ClientFailed;
  outcome.detail = why;
  return outcome;
}

// Longest single wait in performConcurrently, and so roughly how late a stopped token may be
// noticed.
constexpr std::chrono::milliseconds kCancelCheck{20};

// Large bodies are freed on the worker threads, each with an allocator arena of its own
// that keeps freed pages: after one, the pages go back to the system (glibc's
// malloc_trim walks every arena).
constexpr std::size_t kTrimAfterBytes = std::size_t{4} * 1024 * 1024;

void returnLargeBuffers(std::size_t bodyBytes) {
#ifdef __GLIBC__
  if (bodyBytes >= kTrimAfterBytes) malloc_trim(0);
#else
  (void)bodyBytes;
#endif
}

// Body buffers of a megabyte or more get pages of their own, returned to the system as soon
// as they are freed. glibc would otherwise raise this threshold to the size of each large
// block freed, up to 32 MiB, and keep the next ones in the arenas.
void mapLargeBuffers() {
#ifdef __GLIBC__
  // A static initialiser runs once per process, even when several threads create groups at once.
  // Setting the threshold by hand also turns off glibc's own adjustment of it.
  static const bool fixed = mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1;
  (void)fixed;
#endif
}

}  // namespace

// Keeps only a reference to `config`, which must outlive the group. A failed curl_multi_init is
// reported later, by start.
TransferGroup::TransferGroup(const NetConfig& config)
    : config_(config), roots_(sharedTrustStore(config.caFile)), multi_(curl_multi_init()) {
  mapLargeBuffers();
}

// Transfers are dropped while multi_ still exists, because their handles must leave it before it
// is cleaned up. Trimming comes last, when the bodies have been freed.
TransferGroup::~TransferGroup() {
  while (!transfers_.empty()) drop(transfers_.begin()->first);
  returnLargeBuffers(received_);
}

// On each early return the unique_ptr frees the handle and lists, and nothing is registered under
// the id. An id must not belong to a running transfer, since storing the new one would destroy the
// old without the removal done in drop.
std::optional<HttpOutcome> TransferGroup::start(std::size_t id, HttpRequest request) {
  auto transfer = std::make_unique<Transfer>();
  transfer->index = id;
  transfer->request = std::move(request);
  transfer->maxBody = config_.limits.maxBodyBytes;
  transfer->https = transfer->request.url.starts_with("https:");
  transfer->easy = curl_easy_init();
  if (!multi_ || transfer->easy == nullptr) return clientFailure("cannot create an HTTP client");
  if (!setUp(*transfer, transfer->request, config_, roots_.get()))
    return clientFailure("unsupported client option");
  if (curl_multi_add_handle(multi_.get(), transfer->easy) != CURLM_OK)
    return clientFailure("cannot start the transfer");
  transfers_[id] = std::move(transfer);
  return std::nullopt;
}

bool TransferGroup::connected(std::size_t id) const {
  const auto found = transfers_.find(id);
  // A finished or cancelled transfer is no longer in the map, so it answers false even if it had
  // connected.
  if (found == transfers_.end()) return false;
  curl_off_t connectedAt = 0;
  curl_easy_getinfo(found->second->easy,
                    found->second->https ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                    &connectedAt);
  return connectedAt > 0;
}

void TransferGroup::cancel(std::size_t id) { drop(id); }

void TransferGroup::drop(std::size_t id) {
  const auto found = transfers_.find(id);
  if (found == transfers_.end()) return;
  // The handle must leave the multi handle before erase destroys it, and the byte count must be
  // taken before that too. Unknown ids return above, so cancelling twice is harmless.
  curl_multi_remove_handle(multi_.get(), found->second->easy);
  received_ += found->second->received;
  transfers_.erase(found);
}

std::vector<std::pair<std::size_t, HttpOutcome>> TransferGroup::collectFinished() {
  std::vector<std::pair<std::size_t, HttpOutcome>> finished;
  int running = 0;
  curl_multi_perform(multi_.get(), &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    // Copied out because drop frees the transfer. The result is also read before the drop, as
    // curl's message is no longer valid once its handle is removed.
    const std::size_t id = transfer->index;
    finished.emplace_back(id, outcomeOf(*transfer, message->data.result));
    drop(id);
  }
  return finished;
}

std::vector<std::pair<std::size_t, HttpOutcome>> TransferGroup::poll(
    std::chrono::milliseconds wait) {
  // With nothing to watch, curl_multi_poll would just sleep for the whole wait.
  if (transfers_.empty()) return {};
  auto finished = collectFinished();
  if (!finished.empty()) return finished;
  // Returns early on network activity, so the result may still be empty and callers have to loop.
  curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
  return collectFinished();
}

void performConcurrently(const std::vector<HttpRequest>& requests, const CancelToken& token,
                         const NetConfig& config,
                         const std::function<bool(std::size_t, HttpOutcome)>& onFinish) {
  TransferGroup group(config);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // A request that cannot start is reported at once, between the starts of the others. If the
    // callback then asks to stop, later requests are not started at all.
    if (auto failed = group.start(i, requests[i]); failed && onFinish(i, std::move(*failed)))
      return;
  }
  while (group.running() > 0 && !token.stopped()) {
    // The wait is cut to the time left: 500 ms left waits 20, 7 ms left waits 7, and a passed
    // deadline gives a negative value that is raised to 0.
    const auto untilDeadline = std::chrono::duration_cast<std::chrono::milliseconds>(
        token.deadline() - CancelToken::Clock::now());
    for (auto& [index, outcome] :
         group.poll(std::clamp(untilDeadline, std::chrono::milliseconds(0), kCancelCheck))) {
      // Returning destroys the group, which cancels the rest. Outcomes collected in the same poll
      // but not yet delivered are dropped as well.
      if (onFinish(index, std::move(outcome))) return;
    }
  }
}

HttpOutcome performOne(const HttpRequest& request, const CancelToken& token,
                       const NetConfig& config) {
  // Stays the result when the token stops before the request finishes, because onFinish is not
  // called then.
  HttpOutcome result = clientFailure("cancelled");
  performConcurrently({request}, token, config, [&](std::size_t, HttpOutcome outcome) {
    result = std::move(outcome);
    return true;
  });
  return result;
}

}  // namespace korvane::net
