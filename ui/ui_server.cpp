#include "ui/ui_server.h"

#include "cli/cli_failure.h"
#include "cli/json_text.h"
#include "cli/local_file.h"
#include "cli/name_text.h"
#include "cli/remote_path.h"
#include "ui/access_guard.h"
#include "ui/library_alerts.h"
#include "ui/page_assets.h"
#include "ui/phone_calls.h"
#include "ui/phone_worker.h"
#include "ui/transfer_board.h"
#include "ui/transfers.h"
#include "wqxefs.h"

// An upload's body is read 64 KiB at a time (the library's default is 4).
#define CPPHTTPLIB_RECV_BUFSIZ size_t(65536u)
#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

namespace wqxui {
namespace {

using httplib::Request;
using httplib::Response;
using wqxcli::CliFailure;

constexpr const char *kLoopback = "127.0.0.1";
// What may wait between the phone and a slow browser, per download, and
// what goes to the socket in one write (the phone's pieces are smaller).
constexpr size_t kDownloadBuffer = 4u << 20;
constexpr size_t kDownloadBatch = 512u << 10;
constexpr const char *kJson = "application/json";

// Only the page's own files run; nothing is framed, nothing leaves.
const httplib::Headers kSecurityHeaders = {
    {"Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

RequestFacts FactsOf(const Request &request) {
  return {request.method,
          request.path,
          request.get_header_value("Host"),
          request.get_header_value("Origin"),
          request.get_header_value("Cookie"),
          request.get_header_value("X-Wqxefs-Token"),
          request.get_param_value("token")};
}

void AnswerJson(Response &response, const std::string &json) { response.set_content(json, kJson); }

void AnswerError(Response &response, int status, const std::string &text) {
  response.status = status;
  response.set_content("{\"error\": " + wqxcli::JsonStringOrNull(text) + "}", kJson);
}

// A path on the phone from the query, as bytes; a usage failure when it is
// missing or longer than the phone's records.
std::string RemoteParam(const Request &request, const char *name) {
  std::string path = request.get_param_value(name);
  wqxcli::CheckRemotePath(path);
  return path;
}

// "attachment; filename*=UTF-8''photo%201.jpg": any bytes of a name reach
// the browser as data.
std::string AttachmentHeader(const std::string &name) {
  std::string encoded;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  return "attachment; filename*=UTF-8''" + encoded;
}

std::filesystem::path MakeSpoolFolder(const std::string &token) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("wqxefs-ui-" + token.substr(0, 16));
  std::error_code failed;
  if (!std::filesystem::create_directory(folder, failed)) {
    throw CliFailure("cannot make the temporary folder " + folder.u8string() + ": " + failed.message());
  }
  // Uploads are the user's files: only the user may read them.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failed);
  return folder;
}

} // namespace

struct UiServer::State {
  explicit State(const UiOptions &options) : worker(options.phone) {}

  void Route();
  void Guard();
  void ServePage(const Request &request, Response &response);
  // Runs a job on the worker; its failure becomes the answer.
  void Answer(Response &response, const std::function<std::string()> &job);
  void Upload(const Request &request, Response &response, const httplib::ContentReader &reader);
  void Download(const Request &request, Response &response);

  httplib::Server server;
  // The worker goes first: its last jobs still use the board.
  TransferBoard board;
  LibraryAlerts alerts;
  PhoneWorker worker;
  std::unique_ptr<AccessGuard> guard;
  std::filesystem::path spool;
  int port = 0;
  std::atomic<bool> quit{false};
};

UiServer::UiServer(const UiOptions &options) : state_(std::make_unique<State>(options)) {
  State &s = *state_;
  s.port = options.port == 0 ? s.server.bind_to_any_port(kLoopback) : options.port;
  if (options.port != 0 && !s.server.bind_to_port(kLoopback, options.port)) s.port = -1;
  if (s.port <= 0) {
    throw CliFailure("cannot listen on " + std::string(kLoopback) + ":" + std::to_string(options.port) +
                     " (is the port in use?)");
  }
  s.guard = std::make_unique<AccessGuard>(NewToken(), s.port);
  s.spool = MakeSpoolFolder(s.guard->Token());
  s.server.set_default_headers(kSecurityHeaders);
  s.Guard();
  s.Route();
}

UiServer::~UiServer() {
  std::error_code ignored;
  std::filesystem::remove_all(state_->spool, ignored);
}

std::string UiServer::Address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(state_->port) + "/?token=" + state_->guard->Token();
}

void UiServer::Serve(const std::function<bool()> &stopAsked) {
  State &s = *state_;
  std::atomic<bool> served{false};
  std::thread watch([&] {
    while (!served && !s.quit && !stopAsked()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A transfer that runs ends now: the library's stop calls may come
    // from any thread.
    WQXEFS_ReadFileStop();
    WQXEFS_WriteFileStop();
    s.server.stop();
  });
  s.server.listen_after_bind();
  served = true;
  watch.join();
}

void UiServer::State::Guard() {
  server.set_pre_routing_handler([this](const Request &request, Response &response) {
    std::string refusal = guard->Refusal(FactsOf(request));
    if (refusal.empty()) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    response.set_content(refusal + "\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
}

void UiServer::State::ServePage(const Request &request, Response &response) {
  // The first visit brings the token in the address: it becomes a cookie,
  // and the page loads again from an address without it.
  if (guard->TokenInAddress(FactsOf(request))) {
    response.set_header("Set-Cookie", guard->CookieHeader());
    response.set_redirect("/", 303);
    return;
  }
  const PageAsset *asset = FindPageAsset(request.path.c_str());
  if (asset == nullptr) {
    response.status = 404;
    response.set_content("not found\n", "text/plain; charset=utf-8");
    return;
  }
  response.set_content(reinterpret_cast<const char *>(asset->data), asset->size, asset->type);
}

void UiServer::State::Answer(Response &response, const std::function<std::string()> &job) {
  try {
    std::string json;
    worker.Run([&] { json = job(); });
    AnswerJson(response, json);
  } catch (const CliFailure &failure) {
    AnswerError(response, failure.ExitCode() == wqxcli::kExitUsage ? 400 : 502, failure.what());
  } catch (const std::exception &failure) {
    AnswerError(response, 500, failure.what());
  }
}

void UiServer::State::Route() {
  for (const char *path : {"/", "/app.js", "/style.css"}) {
    server.Get(path, [this](const Request &request, Response &response) { ServePage(request, response); });
  }
  server.Get("/favicon.ico", [](const Request &, Response &response) { response.status = 204; });
  server.Get("/api/phones", [this](const Request &, Response &response) {
    Answer(response, [this] {
      std::vector<std::string> attached = worker.Attached();
      std::string open;
      try {
        open = worker.OpenPhone();
      } catch (const CliFailure &) {
        // No phone, or more than one and none chosen: the page says so.
      }
      std::string phones = PhonesJson(attached, open);
      return phones.substr(0, phones.size() - 1) + ", \"alert\": " + alerts.Json() + "}";
    });
  });
  server.Post("/api/phone", [this](const Request &request, Response &response) {
    std::string path = request.get_param_value("path");
    Answer(response, [this, path] {
      worker.Choose(path);
      worker.OpenPhone();
      return std::string("{}");
    });
  });
  server.Get("/api/info", [this](const Request &, Response &response) {
    Answer(response, [this] { return PhoneInfoJson(worker.OpenPhone()); });
  });
  server.Get("/api/list", [this](const Request &request, Response &response) {
    Answer(response, [this, &request] {
      std::string folder = RemoteParam(request, "path");
      worker.OpenPhone();
      return ListingJson(folder, ListEntries(folder, board));
    });
  });
  server.Get("/api/progress", [this](const Request &, Response &response) { AnswerJson(response, board.Json()); });
  server.Post("/api/mkdir", [this](const Request &request, Response &response) {
    Answer(response, [this, &request] {
      std::string path = RemoteParam(request, "path");
      worker.OpenPhone();
      MakeFolder(path);
      return std::string("{}");
    });
  });
  server.Post("/api/rename", [this](const Request &request, Response &response) {
    Answer(response, [this, &request] {
      std::string from = RemoteParam(request, "from"), to = RemoteParam(request, "to");
      worker.OpenPhone();
      RenameEntry(from, to);
      return std::string("{}");
    });
  });
  server.Post("/api/delete", [this](const Request &request, Response &response) {
    Answer(response, [this, &request] {
      std::string path = RemoteParam(request, "path");
      if (wqxcli::IsTopFolder(path)) throw CliFailure("the top folder cannot be deleted", wqxcli::kExitUsage);
      worker.OpenPhone();
      RemoveEntry(path, request.get_param_value("folder") == "1", board);
      return std::string("{}");
    });
  });
  server.Post("/api/upload", [this](const Request &request, Response &response, const httplib::ContentReader &reader) {
    Upload(request, response, reader);
  });
  server.Get("/api/download", [this](const Request &request, Response &response) { Download(request, response); });
  server.Post("/api/cancel", [this](const Request &request, Response &response) {
    std::string id = request.get_param_value("id");
    if (id.empty()) return AnswerError(response, 400, "which transfer? (id)");
    board.Cancel(id);
    AnswerJson(response, "{}");
  });
  server.Post("/api/quit", [this](const Request &, Response &response) {
    quit = true;
    AnswerJson(response, "{}");
  });
}

// The body lands in a spool file while the phone's write, on the worker,
// reads it from there; the answer comes once the phone has the file.
void UiServer::State::Upload(const Request &request, Response &response, const httplib::ContentReader &reader) {
  std::string id = request.get_param_value("id");
  try {
    std::string remote = RemoteParam(request, "path");
    if (!request.has_header("Content-Length")) {
      throw CliFailure("an upload must say its length (Content-Length)", wqxcli::kExitUsage);
    }
    uint64_t length = request.get_header_value<uint64_t>("Content-Length");
    wqxcli::CheckPhoneFileSize(wqxcli::EscapedName(remote), length);
    SpoolFile file(spool);
    std::future<void> written = worker.Post([&] {
      if (board.Cancelled(id)) throw CliFailure("the upload was cancelled");
      worker.OpenPhone();
      SendSpooled(file, static_cast<uint32_t>(length), remote, id, board);
    });
    bool stored = true;
    bool arrived = reader([&](const char *data, size_t size) {
      stored = file.Append(data, size);
      return stored && !board.Cancelled(id);
    });
    stored = file.Finish(arrived && stored && !board.Cancelled(id)) && stored;
    // The write ends by itself once the spool is finished, whole or not.
    written.get();
    if (!stored) throw CliFailure("cannot store the upload in " + spool.u8string());
    AnswerJson(response, "{}");
  } catch (const CliFailure &failure) {
    AnswerError(response, failure.ExitCode() == wqxcli::kExitUsage ? 400 : 502, failure.what());
  }
  board.Drop(id);
}

void UiServer::State::Download(const Request &request, Response &response) {
  std::string id = request.get_param_value("id");
  std::string remote;
  wqxcli::RemoteEntry entry;
  bool found = false;
  try {
    remote = RemoteParam(request, "path");
    worker.Run([&] {
      worker.OpenPhone();
      found = FindEntry(remote, board, &entry);
    });
  } catch (const CliFailure &failure) {
    return AnswerError(response, failure.ExitCode() == wqxcli::kExitUsage ? 400 : 502, failure.what());
  }
  if (!found || entry.folder) return AnswerError(response, 404, "no such file on the phone");
  response.set_header("Content-Disposition", AttachmentHeader(entry.name));
  // An empty file has no bytes to stream (and the server's streaming
  // answers want at least one).
  if (entry.size == 0) return response.set_content("", "application/octet-stream");
  auto channel = std::make_shared<ByteChannel>(kDownloadBuffer, kDownloadBatch);
  auto started = std::make_shared<bool>(false);
  uint64_t size = entry.size;
  response.set_content_provider(
      size, "application/octet-stream",
      [this, channel, started, remote, size, id](size_t, size_t, httplib::DataSink &sink) {
        if (!*started) {
          *started = true;
          worker.Post([this, channel, remote, size, id] {
            try {
              worker.OpenPhone();
              ReadIntoChannel(remote, size, id, *channel, board);
            } catch (...) {
              channel->Finish(false);
            }
          });
        }
        // An end before all the bytes drops the connection: the browser
        // sees a failed download, never a short file.
        return channel->Drain([&sink](const uint8_t *data, size_t length) {
          return sink.write(reinterpret_cast<const char *>(data), length);
        });
      },
      [this, channel, id](bool) {
        channel->Close();
        board.Drop(id);
      });
}

} // namespace wqxui
