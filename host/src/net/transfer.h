#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cancel_token.h"
#include "net_config.h"
#include "trust_store.h"

namespace korvane::net {

// One GET as the gateway sends it: certificates always verified, no connection shared
// with any other call, redirects followed (at most 10, each hop checked first), a limit for
// the whole exchange.
struct HttpRequest {
  std::string url;
  std::vector<std::string> headers;
  std::vector<std::string> connectTo;  // "host:port:address:port" pins, so no name lookup
  std::string proxy;                   // empty: no proxy, whatever the environment says
  bool httpsOnly = true;
  std::chrono::milliseconds timeout{4000};
  // Why the redirect to this absolute URL may not be followed; none follows it. Unset:
  // redirects are followed within the protocols above.
  std::function<std::optional<std::string>(const std::string& next)> redirectRefusal;
};

struct HttpOutcome {
  enum class Kind { Answered, ClientFailed, TransportFailed, BodyFailed };
  Kind kind = Kind::ClientFailed;
  long status = 0;
  std::string body;
  std::string detail;        // why it failed, in the wording of the attempt records
  bool changedHost = false;  // the answer came from another host after a redirect
  // The time limit passed before the connection (TCP, and TLS for https) was up.
  bool stalledConnecting = false;
};

// What the client reports about a failed exchange, reduced to what the detail needs.
struct TransportError {
  int code = 0;         // CURLcode
  std::string message;  // the client's own description of this failure
  long osErrno = 0;
  bool connected = false;  // TCP (and TLS for https) established
};

// "timeout", "connect", "decode", "body" joined by "+" (or "error"), then " | " and each
// of the first three causes.
std::string transportDetail(const TransportError& error);

// "host:port:address:port" pin for `host`, dialling `address` through the override's
// connect rewrite; IPv6 addresses are bracketed.
std::string connectPin(const std::string& host, int urlPort, const std::string& address, int port,
                       const NetConfig& config);

// Transfers that run side by side and can be joined one at a time: the caller starts,
// watches and cancels them, and collects each as it finishes. Whatever is still running
// when the group goes leaves no trace, and its connection and buffer go with it.
class TransferGroup {
 public:
  explicit TransferGroup(const NetConfig& config);
  ~TransferGroup();
  TransferGroup(const TransferGroup&) = delete;
  TransferGroup& operator=(const TransferGroup&) = delete;

  // Starts `request` under `id`; the outcome at once when it cannot even start.
  std::optional<HttpOutcome> start(std::size_t id, HttpRequest request);
  // TCP, and TLS for https, is established.
  bool connected(std::size_t id) const;
  void cancel(std::size_t id);
  std::size_t running() const { return transfers_.size(); }
  // Lets the transfers progress for up to `wait`; those that finished, in finishing order.
  std::vector<std::pair<std::size_t, HttpOutcome>> poll(std::chrono::milliseconds wait);

  struct Transfer;  // one transfer's client and buffers, private to transfer.cpp

 private:
  std::vector<std::pair<std::size_t, HttpOutcome>> collectFinished();
  void drop(std::size_t id);

  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  const NetConfig& config_;
  TrustStore roots_;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::map<std::size_t, std::unique_ptr<Transfer>> transfers_;
  std::size_t received_ = 0;  // body bytes of finished and dropped transfers
};

// Runs the requests at the same time. `onFinish` is called in finishing order; returning
// true cancels the ones still running, which are then dropped without a call. Returns
// when all are done, one finish asked to stop, or `token` stopped.
void performConcurrently(const std::vector<HttpRequest>& requests, const CancelToken& token,
                         const NetConfig& config,
                         const std::function<bool(std::size_t, HttpOutcome)>& onFinish);

HttpOutcome performOne(const HttpRequest& request, const CancelToken& token,
                       const NetConfig& config);

}  // namespace korvane::net
