#include "phone/phone.h"

#include "phone/fault_plan.h"
#include "phone/phone_agent.h"
#include "phone/platform/phone_lock.h"
#include "phone/platform/phone_transport.h"
#include "phone/platform/served_folder.h"

#include <stdexcept>

namespace wqx::phone {

Phone::Phone(PhoneOptions options)
    : options_(std::move(options)), devicePath_(PhoneDevicePath(options_.deviceFolder, options_.name)) {
  std::string problem = CheckOptions(options_);
  if (!problem.empty()) throw std::runtime_error(problem);
  folder_ = OpenServedFolder(options_.root, &problem);
  if (!folder_) throw std::runtime_error(problem);
  nameLock_ = LockPhoneName(options_.deviceFolder, options_.name, options_.root, &problem);
  if (!nameLock_) throw std::runtime_error(problem);
  publication_ = Publish(&problem);
  if (!publication_ || !nameLock_->Hold(&problem)) throw std::runtime_error(problem);
  // Started last: a throw after this would destroy a joinable thread, which ends the process.
  thread_ = std::thread(&Phone::Serve, this);
}

Phone::~Phone() { Stop(); }

bool Phone::Plugged() const {
  std::lock_guard<std::mutex> hold(lock_);
  return publication_ != nullptr;
}

void Phone::Unplug() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!publication_) return;
  // After the cancel, ServeSession on the phone's thread sees this flag and unpublishes, which
  // ends the wait below.
  unplugWanted_ = true;
  publication_->Cancel();
  changed_.wait(hold, [this] { return publication_ == nullptr; });
}

void Phone::Plug() {
  std::lock_guard<std::mutex> hold(lock_);
  if (publication_) return;
  if (stopping_) throw std::runtime_error("the phone is stopped");
  std::string problem;
  publication_ = Publish(&problem);
  if (!publication_) throw std::runtime_error(problem);
  faultUnplugged_ = false;
  changed_.notify_all();
}

bool Phone::WaitPlugged(bool plugged, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, timeout, [&] { return (publication_ != nullptr) == plugged; });
}

void Phone::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    if (publication_) publication_->Cancel();
    changed_.notify_all();
  }
  // Joined without the lock, since the thread needs it to finish. A second Stop, as from the
  // destructor, finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<PhonePublication> Phone::Publish(std::string *problem) const {
  return PublishPhone(options_.deviceFolder, options_.name, problem,
                      HostLimits{options_.pairingLimitMs, options_.stallLimitMs});
}

void Phone::Unpublish() {
  publication_.reset();
  // Cleared so that an old request does not unplug the phone again after the next Plug.
  unplugWanted_ = false;
  changed_.notify_all();
}

// The phone's thread: sessions one after the other while the phone is
// plugged; while it is unplugged, a wait for Plug, the re-plug of a fault,
// or the stop.
void Phone::Serve() {
  FaultPlan faults(options_.faults);
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    if (publication_) {
      // The reference stays valid without the lock: only this thread resets publication_, and Plug
      // leaves a non-null one alone.
      PhonePublication &publication = *publication_;
      hold.unlock();
      ServeSession(publication, faults);
      hold.lock();
      continue;
    }
    auto plugged = [this] { return stopping_ || publication_ != nullptr; };
    // With replugAfterMs at 500, a fault's unplug waits half a second for Plug or Stop, then
    // publishes again. A failed attempt is not repeated, because faultUnplugged_ is cleared either
    // way.
    if (!faultUnplugged_ || options_.faults.replugAfterMs < 0) {
      changed_.wait(hold, plugged);
    } else if (!changed_.wait_for(hold, std::chrono::milliseconds(options_.faults.replugAfterMs), plugged)) {
      std::string problem;
      publication_ = Publish(&problem);
      faultUnplugged_ = false;
      if (options_.onLog) options_.onLog(publication_ ? "plugged in again" : "cannot plug in again: " + problem);
      changed_.notify_all();
    }
  }
  Unpublish();
}

// Serves one session, then unplugs when that is asked for. Called on the
// phone's thread without the lock; takes it at the end. An unplugged phone
// vanishes before its session's pipe ends close: a host that sees its
// session end finds no phone until it is plugged in again.
void Phone::ServeSession(PhonePublication &publication, FaultPlan &faults) {
  SessionOutcome outcome = SessionOutcome::HostLeft;
  std::unique_ptr<PhoneSession> session = publication.Accept();
  if (session) {
    ++stats_.sessions;
    if (options_.onLog) options_.onLog("a host session begins");
    outcome = PhoneAgent(options_, *folder_, faults, stats_, *session).Run();
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (outcome == SessionOutcome::Unplug) faultUnplugged_ = true;
  // Accept fails only on a cancel, or when the system fails the phone.
  bool unplug = outcome == SessionOutcome::Unplug || unplugWanted_ || stopping_ || !session;
  if (unplug) publication.Withdraw();
  if (session) {
    session.reset();
    if (options_.onLog) options_.onLog("the host session ends");
  }
  if (unplug) Unpublish();
}

} // namespace wqx::phone
