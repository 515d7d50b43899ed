/*
 * Builds the device a subcommand talks to and routes its commands through it. The constructor
 * picks one of four backings: the announced in-process simulation working on the model directly, a
 * saved configuration, the simulation as a line that carries frames, or a real transport wrapped
 * in a WireDevice. Only the two wire backings can fall into the universal view. send() and
 * send_all() go through exchange(), which uses the wire device when there is one and otherwise has
 * the model compute the command for the device to answer. The universal-view notice is held in
 * file state and said at most once a process by say_universal_notice().
 */
#include "session/device_session.h"

#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "model/hart_identity.h"
#include "format/tree_format.h"
#include "session/universal_view.h"

#include <qvr/hart/frame.h>
#include <qvr/hart/simulated_transmitter.h>

#include <algorithm>
#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

namespace {
// Set once the notice has been said, so that a later session in the same process does not queue it
// again.
bool universal_told = false;
std::string universal_notice;  // said when the subcommand has done its work
}  // namespace

void say_universal_notice() {
    if (universal_notice.empty()) return;
    // Standard output is flushed first, so the notice comes after what the subcommand has already
    // printed.
    std::fflush(stdout);
    std::fprintf(stderr, "ddhost: %s\n", universal_notice.c_str());
    // The notice is cleared, so a second call says nothing.
    universal_notice.clear();
    universal_told = true;
}

namespace {

// The in-process simulation, which says so the first time it is asked: a user must never take its answers
// for a device's.
class AnnouncedSimulation final : public SimulatedDevice {
public:
    explicit AnnouncedSimulation(std::string lang) : lang_(std::move(lang)) {}
    HRESULT read_values(HostModel& model) override {
        announce();
        return SimulatedDevice::read_values(model);
    }
    HRESULT send(HostModel& model, const HostCommand& command, DeviceReply* reply) override {
        announce();
        return SimulatedDevice::send(model, command, reply);
    }

private:
    // announced_ is set on every call, so announce_simulation runs only on the first read or send.
    void announce() {
        if (!announced_) announce_simulation(lang_);
        announced_ = true;
    }
    std::string lang_;
    bool announced_ = false;
};

// The in-process simulation as a line that carries frames, for what must see the device's own bytes.
class SimulationLine final : public qvr::hart::Transport {
public:
    // The simulated transmitter answers raw frames from the module's data model at the given
    // polling address.
    SimulationLine(const LoadedModule& module, int polling_address, std::string lang)
        : device_(module.data_model, polling_address), lang_(std::move(lang)) {}
    qvr::hart::Result<std::vector<uint8_t>> transact(std::span<const uint8_t> frame,
                                                     std::chrono::milliseconds) override {
        if (!announced_) announce_simulation(lang_);
        announced_ = true;
        // A frame the simulated transmitter gives no reply to becomes a failure result rather than
        // a reply.
        if (auto reply = device_.answer(frame)) return *reply;
        return qvr::hart::fail("the simulated device does not answer that frame");
    }
    std::string describe() const override { return "sim"; }

private:
    qvr::hart::SimulatedTransmitter device_;
    std::string lang_;
    bool announced_ = false;
};

}  // namespace

DeviceSession::DeviceSession(const Options& opt, bool read_all, qvr::hart::WireDevice::Accept accept)
    : url_(device_url(opt)), module_(load_module(opt)), lang_(opt.lang) {
    const bool universal_asked = opt.universal;
    // --universal works only for a caller that takes any device, and never with a saved
    // configuration.
    if (universal_asked && accept != qvr::hart::WireDevice::Accept::any)
        throw UsageError{opt.command + " has no universal view"};
    if (universal_asked && url_.file)
        throw OperationError{tool_text(Tx::universal_needs_device, opt.lang, {*url_.file})};
    // Without --universal, the simulation is read (when read_all asks) while the model is built.
    // The constructor then returns before read_all() and set_given() below.
    if (url_.simulation() && !universal_asked) {
        auto sim = std::make_unique<AnnouncedSimulation>(lang_);
        simulation_ = sim.get();
        device_ = std::move(sim);
        model_ = build_model(module_, opt, read_all ? device_.get() : nullptr);
        return;
    }
    // The --set values are checked and set now, and set again over what the device gives.
    model_ = build_model(module_, opt, nullptr, ModelStart::empty);
    if (url_.file) {
        auto file = std::make_unique<OfflineDevice>(*url_.file, *model_, lang_);
        offline_ = file.get();
        device_ = std::move(file);
    } else {
        // The simulation reaches this point only with --universal, and it takes the wire path so
        // that its replies are bytes, like a device's.
        std::unique_ptr<qvr::hart::Transport> line;
        if (url_.simulation())
            line = std::make_unique<SimulationLine>(module_, url_.poll_address, lang_);
        else
            line = open_transport(url_, lang_);
        // Any device is taken, so that one the module does not describe is refused here in the user's words.
        auto wire = qvr::hart::WireDevice::connect(std::move(line), *model_, url_.poll_address,
                                                   qvr::hart::WireDevice::Accept::any);
        if (!wire) throw OperationError{failure_text(wire.take_error(), lang_)};
        // A caller that accepts only described devices gets the mismatch, in the user's words, as
        // an OperationError.
        if (accept == qvr::hart::WireDevice::Accept::described && !(*wire)->mismatch().empty())
            throw OperationError{
                (*wire)->transport().describe() + ": " +
                tool_text(Tx::not_described, lang_, {mismatch_words((*wire)->engine(), (*wire)->identity(), lang_)}) +
                tool_text(Tx::identify_shows_it, lang_)};
        // wire_ points into the WireDevice that device_ owns from the next line on, so it stays
        // valid as long as device_ lives.
        wire_ = wire.value().get();
        device_ = std::move(wire.value());
        // A mismatch makes the session universal even when that was not asked. Only in that case
        // is a reason recorded, and the notice is queued only if no earlier session has said it.
        universal_ = universal_asked || !wire_->mismatch().empty();
        if (universal_ && !universal_asked) {
            universal_reason_ = mismatch_words(wire_->engine(), wire_->identity(), lang_);
            if (!universal_told) universal_notice = tool_text(Tx::universal_fallback, lang_, {universal_reason_});
        }
        // A universal session returns here: it reads nothing and does not apply the --set values.
        if (universal_) return;
        // When the wire device already holds replies, a kept identity is built with the model's
        // device_status (0 when unknown), so that send() answers command 0 without an exchange.
        held_.assign(wire_->held().begin(), wire_->held().end());
        if (!held_.empty()) {
            identity_ = DeviceReply{0, static_cast<int>(integer_of(*model_->value(u"device_status")).value_or(0))};
            last_status_ = identity_->device_status;
        }
    }
    // The read comes before set_given(), so the --set values end up over what the device gave.
    if (read_all) this->read_all();
    set_given(opt);
}

void DeviceSession::set_given(const Options& opt) {
    for (const SetValue& s : opt.sets)
        if (FAILED(model_->set_value(set_variable(*model_, s.name, opt.lang), *s.value)))
            throw UsageError{tool_text(Tx::unknown_set_variable, opt.lang, {s.name, "--set"})};
}

WriteCheck DeviceSession::check_write(std::u16string_view name, const VARIANT& given, const std::string& lang) {
    // A saved configuration adds the file's own checks; any other device gets only the module's.
    return offline_ ? offline_->check(*model_, name, given, lang) : ddhost::check_write(*model_, name, given, lang);
}

namespace {

// Set by keep_sessions_until_exit() and never cleared, so it holds for every session that ends
// afterwards.
bool kept_until_exit = false;

}  // namespace

void keep_sessions_until_exit() { kept_until_exit = true; }

DeviceSession::~DeviceSession() {
    if (kept_until_exit) {
        // Freeing the model and its engines one object at a time costs a one-shot command a fifth of its work
        // (a full upload: 1.6 M instructions); the device alone must be let go now. The list stays reachable.
        if (wire_) wire_->close();
        struct Kept {
            std::unique_ptr<qvr::hart::CommandEngine> engine;
            std::optional<qvr::hart::ReadPlan> plan;
            std::unique_ptr<qvr::refhost::Device> device;
            std::unique_ptr<qvr::refhost::HostModel> model;
        };
        // The vector is allocated once and never deleted, so what it holds is taken back only when
        // the process ends.
        static auto* const kept = new std::vector<std::unique_ptr<Kept>>();
        kept->push_back(
            std::make_unique<Kept>(Kept{std::move(engine_), std::move(plan_), std::move(device_), std::move(model_)}));
        return;
    }
    // The model goes before the module it calls into; the device (and its session) closes first.
    engine_.reset();
    device_.reset();
    model_.reset();
}

qvr::hart::CommandEngine& DeviceSession::engine() {
    // A wire device's own engine is used. Otherwise one is made over the model on the first call
    // and kept.
    if (wire_) return wire_->engine();
    if (!engine_) engine_ = std::make_unique<qvr::hart::CommandEngine>(*model_);
    return *engine_;
}

DeviceReply DeviceSession::send(const qvr::hart::Carrier& carrier) {
    // A kept identity answers command 0 without an exchange, whatever index value the carrier has,
    // and still updates the last status.
    if (carrier.command == 0 && identity_) {
        last_status_ = identity_->device_status;
        return *identity_;
    }
    const DeviceReply reply = exchange(carrier);
    last_status_ = reply.device_status;
    // Only a successful command 0 from a device other than a saved configuration is kept. Its
    // carrier joins held_, so that reads can skip it.
    if (carrier.command == 0 && reply.response_code == 0 && !offline_) {
        identity_ = reply;
        held_.push_back(carrier);
    }
    return reply;
}

bool DeviceSession::batches() const { return wire_ && wire_->batches(); }

std::vector<DeviceReply> DeviceSession::send_all(std::span<const qvr::hart::Carrier> carriers) {
    // A single command 0 in the list sends all of the carriers one by one through send(), so that
    // its reply is kept or given again.
    const bool identity = std::any_of(carriers.begin(), carriers.end(), [](const auto& c) { return c.command == 0; });
    std::vector<DeviceReply> out;
    if (!batches() || identity) {  // command 0's reply is kept by send()
        for (const auto& carrier : carriers) out.push_back(send(carrier));
        return out;
    }
    auto replies = wire_->exchange_all(carriers);
    if (!replies) throw OperationError{failure_text(replies.take_error(), lang_)};
    // An empty batch leaves the last status as it was.
    if (!replies->empty()) last_status_ = replies->back().device_status;
    return std::move(*replies);
}

const qvr::hart::ReadPlan& DeviceSession::plan() {
    if (wire_) return wire_->read_plan();
    // Made from engine() on the first call and kept for the rest of the session.
    if (!plan_) plan_.emplace(engine());
    return *plan_;
}

DeviceReply DeviceSession::exchange(const qvr::hart::Carrier& carrier) {
    if (wire_) {
        auto reply = wire_->exchange(carrier);
        if (!reply) throw OperationError{failure_text(reply.take_error(), lang_)};
        return *reply;
    }
    // Without a wire, the carrier's index value is selected in the engine first. The model then
    // computes the named command from fresh values, and the device answers it. A number the module
    // does not name is an OperationError.
    engine().select(carrier);
    const auto name = engine().name(carrier.command);
    if (!name) throw OperationError{"the module describes no command " + std::to_string(carrier.command)};
    auto command = model_->compute_command(*name, HostModel::Target::fresh);
    if (!command) throw OperationError{"command " + std::to_string(carrier.command) + " could not be computed"};
    DeviceReply reply;
    if (FAILED(device_->send(*model_, *command, &reply))) throw OperationError{device_->error()};
    return reply;
}

std::string DeviceSession::unread_text(const qvr::hart::WireDevice::Unread& unread, const std::string& lang) {
    const int32_t number = unread.carrier.command;
    return tool_text(
        Tx::unread_command, lang,
        {std::to_string(number), qvr::to_utf8(engine().name(number).value_or(u"")),
         std::to_string(unread.response_code), response_text(engine(), number, unread.response_code, lang)});
}

void DeviceSession::read_all() {
    // A wire device words its own last error. Any other device gives its error text.
    if (FAILED(device_->read_values(*model_)))
        throw OperationError{wire_ ? failure_text(wire_->last_error(), lang_) : device_->error()};
    unread_.clear();
    if (wire_) unread_.assign(wire_->unread().begin(), wire_->unread().end());
    // What the module computed while the commands were laid out saw the values before the read.
    model_->forget_computed();
    // The last status follows the model's device_status only when that value is known; otherwise
    // it keeps the previous one.
    if (const auto status = integer_of(*model_->value(u"device_status"))) last_status_ = static_cast<int>(*status);
}

void DeviceSession::warn_unread() {
    for (const auto& u : unread_)
        std::fprintf(stderr, "ddhost: %s\n", tool_text(Tx::unread_warning, lang_, {unread_text(u, lang_)}).c_str());
}

std::optional<int> DeviceSession::wait_burst(std::chrono::milliseconds duration) {
    if (!wire_) return std::nullopt;
    // No wait happens without a wire device, and a wait that sees no published frames returns
    // absent.
    if (!wire_->transport().wait_published(duration)) return std::nullopt;
    std::optional<int> status;
    for (const auto& bytes : wire_->transport().take_published()) {
        // Only a well-formed burst frame from this device counts; anything else pushed is ignored.
        const auto frame = qvr::hart::decode_frame(bytes);
        if (!frame || frame->type != qvr::hart::FrameType::back || frame->data.size() < 2 ||
            !frame->address.same_device(wire_->address()))
            continue;
        // A reply the engine will not store is skipped, so its status does not count.
        if (!wire_->engine().store_reply(frame->command, frame->data)) continue;
        // The second data byte, guaranteed by the size check, is taken as the device status; the
        // last stored frame's wins.
        status = frame->data[1];
    }
    // Computed values are forgotten only when at least one burst was stored.
    if (status) model_->forget_computed();
    return status;
}

std::string response_text(qvr::hart::CommandEngine& engine, int32_t command, int code, const std::string& lang) {
    const auto meaning = engine.meaning(command, code);
    // The module's text is used only for a listed code with a non-empty description; otherwise the
    // universal view's generic words are used.
    if (meaning && meaning->listed && !meaning->description.empty())
        return qvr::to_utf8(pick_language(meaning->description, lang));
    return UniversalView::response_text(code, lang);
}

}  // namespace ddhost
