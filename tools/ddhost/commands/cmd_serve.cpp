// ddhost serve: the device configurator in the browser. One HTTP server (cpp-httplib) serves the embedded page
// and a JSON API over the host model and the device: identity, the module's standard menus, icons, writes, live
// values as server-sent events, and method runs.
//
// Safety: it listens on 127.0.0.1 unless --http names another address (any other, 127.0.0.2 included), and
// then only with a token (--token, or one generated and printed once): every request that writes or runs a
// method carries it in the X-Ddhost-Token header. Requests whose Host or Origin is not this server are refused.
#include "ddhost.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "serve/serve_http.h"
#include "serve/served_device.h"
#include "serve/web_assets.h"

#include <qvr/refhost/dump.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <random>

#include <sys/socket.h>

namespace ddhost {

namespace {

// The library parses a form body up to 8 KiB; nothing the page sends comes near it but a configuration file.
constexpr size_t kMaxRequestBody = 8 * 1024;
constexpr size_t kMaxConfigBody = 512 * 1024;
bool config_path(const std::string& path) { return path.rfind("/api/config/", 0) == 0; }
constexpr int kMaxLiveStreams = 8;
// Workers for ordinary requests, beside the live streams' own. A worker takes a request only once it has come
// whole (or kRequestRead is up); a connection without a request is closed after kIdle.
constexpr int kRequestWorkers = 24;
constexpr auto kRequestRead = std::chrono::seconds(3);
constexpr auto kIdle = std::chrono::seconds(3);

volatile std::sig_atomic_t stop_requested = 0;
void on_stop(int) { stop_requested = 1; }

bool default_loopback(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

std::string generated_token() {
    std::random_device random;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", random());
        out += part;
    }
    return out;
}

// A message may echo what the request named, bytes that are not UTF-8 included: those become U+FFFD, so that
// the answer stays JSON.
std::string error_json(const std::string& message) { return json_text({{"error", message}}); }

void refuse(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(error_json(message), "application/json");
}

// Refused before its body was read, or turned away for want of room: the connection ends with the answer.
void refuse_and_close(httplib::Response& res, int status, const std::string& message) {
    refuse(res, status, message);
    res.set_header("Connection", "close");
    BoundedServer::close_after_response();
}

// A request body is taken only with a plain length within the limit: anything else is answered at once, not
// after waiting for a body that may never come.
std::optional<std::string> body_refusal(const httplib::Request& req, int& status) {
    if (req.method != "POST" && req.method != "PUT" && req.method != "PATCH") return std::nullopt;
    if (req.has_header("Transfer-Encoding")) {
        status = 411;
        return "send the request body with a Content-Length";
    }
    const std::string length = req.get_header_value("Content-Length");
    if (!req.has_header("Content-Length")) {
        status = 411;
        return "a request body needs a Content-Length";
    }
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) {
        status = 400;
        return "malformed Content-Length";
    }
    if (length.size() > 9 || std::stoul(length) > (config_path(req.path) ? kMaxConfigBody : kMaxRequestBody)) {
        status = 413;
        return "the request is too large";
    }
    return std::nullopt;
}

// Runs a handler, turning what it refuses into a 4xx (or 5xx for the device) with one clear line.
template <class F>
void answer(httplib::Response& res, F&& f) {
    try {
        res.set_content(f(), "application/json");
    } catch (const Refusal& r) {
        refuse(res, r.status, r.message);
    } catch (const UsageError& e) {
        refuse(res, 400, e.message);
    } catch (const OperationError& e) {
        refuse(res, 502, e.message);
    } catch (const std::exception& e) {
        refuse(res, 500, e.what());
    }
}

std::string param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) throw Refusal{400, std::string("missing parameter \"") + name + "\""};
    std::string value = req.get_param_value(name);
    if (value.size() > 1024) throw Refusal{400, std::string("parameter \"") + name + "\" is too long"};
    return value;
}

}  // namespace

int cmd_serve(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {"serve"})};
    const std::string& lang = opt.lang;
    const Endpoint& listen = opt.serve.http;
    std::string token = opt.serve.token.value_or("");
    const bool generated = token.empty() && !default_loopback(listen.host);
    if (generated) token = generated_token();

    const long orphan_after = opt.serve.method_timeout;

    ServedDevice served(opt, lang, std::chrono::seconds(orphan_after));
    say_universal_notice();  // serving runs until stopped
    // Each open page holds a worker for its live stream; the rest answer requests.
    BoundedServer server(kIdle, kRequestRead, kMaxLiveStreams + kRequestWorkers);
    server.set_payload_max_length(kMaxConfigBody);  // each request's own bound: body_refusal
    server.set_read_timeout(kRequestRead);
    server.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kIdle).count());
    // The port is this server's alone: the library's default would let a second server share it and take every
    // other request. Reusing an address left in TIME_WAIT stays allowed, so that a restart binds at once.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = listen.port;
    errno = 0;
    if (port == 0 ? (port = server.bind_to_any_port(listen.host)) < 0 : !server.bind_to_port(listen.host, port)) {
        const int why = errno;
        throw OperationError{
            "serve: " + tool_text(Tx::cannot_listen, opt.lang, {listen.host + ":" + std::to_string(listen.port)}) +
            (why == EADDRINUSE ? ": " + tool_text(Tx::port_in_use, opt.lang)
             : why             ? std::string(": ") + std::strerror(why)
                               : std::string())};
    }

    const std::string host_port = (listen.host.find(':') != std::string::npos ? "[" + listen.host + "]" : listen.host) +
                                  ":" + std::to_string(port);
    std::vector<std::string> own_hosts{host_port};
    if (default_loopback(listen.host))
        for (const char* h : {"127.0.0.1", "localhost", "[::1]"})
            own_hosts.push_back(std::string(h) + ":" + std::to_string(port));
    auto own = [&](const std::string& host) {
        return std::find(own_hosts.begin(), own_hosts.end(), host) != own_hosts.end();
    };

    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        // Each refusal here comes before the request's body is read: its connection ends with the answer.
        // A page of another site, or a name that merely resolves here, gets nothing.
        if (!own(req.get_header_value("Host"))) {
            refuse_and_close(res, 403, "this server answers requests for " + host_port + " only");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && (origin.rfind("http://", 0) != 0 || !own(origin.substr(7)))) {
            refuse_and_close(res, 403, "requests from another origin are refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        int status = 0;
        if (auto why = body_refusal(req, status)) {
            refuse_and_close(res, status, *why);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "POST" && !token.empty() && req.get_header_value("X-Ddhost-Token") != token) {
            refuse_and_close(res, 401, "this request changes the device: it needs the server's token (X-Ddhost-Token)");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 400 || res.status == 413) {
            res.set_header("Connection", "close");  // what is left of such a request is not read
            BoundedServer::close_after_response();
        }
        if (!res.body.empty()) return;
        const std::string what = res.status == 413   ? "the request is too large"
                                 : res.status == 404 ? "no such page or API"
                                 : res.status == 400 ? "malformed request"
                                                     : "the request was refused";
        res.set_content(error_json(what), "application/json");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, 500, "the request failed inside the server");
    });

    auto lang_of = [&](const httplib::Request& req) {
        const std::string l = req.has_param("lang") ? req.get_param_value("lang") : served.default_lang();
        if (!known_language(l)) throw Refusal{400, "unknown language \"" + l + "\" (en, de, fr or kt)"};
        return l;
    };

    // The tool's own words in one language; without ?lang= in the one the server was started with.
    server.Get("/api/texts", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return tool_texts_json(lang_of(req)); });
    });
    server.Get("/api/identity", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.identity_json(lang_of(req), !token.empty()); });
    });
    server.Get("/api/panes", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.panes_json(lang_of(req)); });
    });
    server.Get(R"(/api/menu/(\d{1,2}))", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.menu_json(std::stoi(req.matches[1]), lang_of(req)); });
    });
    server.Get("/api/methods", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.methods_json(lang_of(req)); });
    });
    server.Get(R"(/api/icon/(device|manufacturer)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string png = served.icon_png(req.matches[1]);
        if (png.empty()) return refuse(res, 404, "the module has no such icon");
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(png, "image/png");
    });
    // Reads the device again: what the page shows is what the device holds now, not what it held at the start.
    server.Get("/api/refresh",
               [&](const httplib::Request&, httplib::Response& res) { answer(res, [&] { return served.refresh(); }); });
    // Reads the values a page shows again (?names=a,b,c): its open menu, never the whole device.
    server.Get("/api/read", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            std::vector<std::string> names;
            const std::string list = req.has_param("names") ? req.get_param_value("names") : std::string();
            for (size_t at = 0; at < list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) names.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
            return served.read_values(names, lang_of(req));
        });
    });
    server.Get("/api/live/now", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(served.wait_live(0, 0).second, "application/json");
    });
    std::atomic<int> streams{0};
    server.Get("/api/live", [&](const httplib::Request&, httplib::Response& res) {
        if (streams.fetch_add(1) >= kMaxLiveStreams) {
            streams.fetch_sub(1);
            return refuse_and_close(res, 503, "too many live streams are open");
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_chunked_content_provider(
            "text/event-stream",
            [&served, seen = uint64_t{0}](size_t, httplib::DataSink& sink) mutable {
                auto [seq, json] = served.wait_live(seen, 10000);
                if (seq == 0 || stop_requested) return false;
                const std::string event = seq == seen ? std::string(": still here\n\n") : "data: " + json + "\n\n";
                seen = seq;
                return sink.write(event.data(), event.size());
            },
            [&streams](bool) { streams.fetch_sub(1); });
    });
    server.Post("/api/write", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.write(param(req, "name"), param(req, "value"), lang_of(req)); });
    });
    server.Post("/api/check", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.check(param(req, "name"), param(req, "value"), lang_of(req)); });
    });
    // Configurations: the device's values as a file of `ddhost upload`, a file compared with the device, and a
    // file's differing settings written. A file comes as the request's body.
    server.Get("/api/config", [&](const httplib::Request&, httplib::Response& res) {
        answer(res, [&] { return served.configuration(); });
        if (res.status < 400) res.set_header("Content-Disposition", "attachment; filename=\"configuration.json\"");
    });
    server.Post("/api/config/compare", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.compare(req.body, lang_of(req)); });
    });
    server.Post("/api/config/download", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.download(req.body, lang_of(req)); });
    });
    // The archive's History pane: snapshots of this device, two compared, one as a file for the review.
    server.Get("/api/history", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.history(lang_of(req)); });
    });
    server.Get("/api/history/compare", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            return served.history_compare(req.get_param_value("a"), req.get_param_value("b"), lang_of(req));
        });
    });
    server.Get("/api/history/snapshot", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.snapshot_configuration(req.get_param_value("id"), lang_of(req)); });
    });
    server.Get("/api/method", [&](const httplib::Request&, httplib::Response& res) {
        answer(res, [&] { return served.method_state(); });
    });
    server.Post("/api/method/start", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.method_start(param(req, "name"), lang_of(req)); });
    });
    server.Post("/api/method/answer", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.method_answer(param(req, "answer")); });
    });
    server.Post("/api/method/abort", [&](const httplib::Request&, httplib::Response& res) {
        answer(res, [&] { return served.method_abort(); });
    });
    // Conform: the device checked against its description, read-only; the page follows the run's state.
    server.Get("/api/conform", [&](const httplib::Request&, httplib::Response& res) {
        answer(res, [&] { return served.conform_state(); });
    });
    server.Post("/api/conform/start", [&](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return served.conform_start(lang_of(req)); });
    });
    server.Get(R"(/[a-z_]*(\.[a-z]+)?)", [&](const httplib::Request& req, httplib::Response& res) {
        const WebAsset* asset = web_asset(req.path);
        if (!asset) return refuse(res, 404, "no such page: " + req.path);
        res.set_content(std::string(asset->body), std::string(asset->content_type).c_str());
    });

    std::printf("ddhost: serving http://%s/\n", host_port.c_str());
    if (generated)
        std::printf("ddhost: token %s (open http://%s/#token=%s)\n", token.c_str(), host_port.c_str(), token.c_str());
    std::fflush(stdout);

    stop_requested = 0;
    struct sigaction action {
    }, old_int{}, old_term{};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int);
    sigaction(SIGTERM, &action, &old_term);
    std::thread watcher([&] {
        while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    });
    const bool ok = server.listen_after_bind();
    stop_requested = 1;
    watcher.join();
    served.stop();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    if (!ok) throw OperationError{"serve: the server stopped with an error"};
    return 0;
}

}  // namespace ddhost
