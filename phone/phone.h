// An emulated phone, running in this process: it serves a folder of the host
// as the phone's file system and publishes itself through the stand-in for
// the phone's USB driver, where the library finds and opens it like a phone.
//
// For tests:
//
//   wqx::phone::PhoneOptions options;
//   options.root = servedFolder;          // the phone's file system
//   options.deviceFolder = deviceFolder;  // a temporary folder; also give it
//   options.name = "p1";                  //   to wqx::SetDeviceFolder
//   options.solutionVersion = 1;          // and whatever else the test needs
//   wqx::phone::Phone phone(options);     // published and serving on return
//   WQXEFS_Open(phone.DevicePath().c_str());
//   ...
//   phone.Unplug();                       // the host's link breaks, the phone is gone
//   phone.Plug();                         // and is back
//
// The destructor stops the phone and removes its sockets. One host session is
// served at a time; a new one is accepted after the host closes.
#pragma once

#include "phone/phone_options.h"
#include "phone/phone_stats.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace wqx {
class PhoneLock;
class PhonePublication;
class ServedFolder;
} // namespace wqx

namespace wqx::phone {

class FaultPlan;

class Phone {
public:
  // Checks the options, opens the served folder, publishes the phone and
  // starts serving on a thread of its own. Throws std::runtime_error with
  // the reason when it cannot.
  explicit Phone(PhoneOptions options);
  // Stops the phone and removes its sockets.
  ~Phone();
  Phone(const Phone &) = delete;
  Phone &operator=(const Phone &) = delete;

  // The device path the host opens: the device folder, "/" and the name.
  const std::string &DevicePath() const { return devicePath_; }

  // Whether the phone is published now (a fault may have unplugged it).
  bool Plugged() const;
  // Closes the host's connections and removes the sockets; returns when
  // both are done. Nothing happens when the phone is unplugged already.
  void Unplug();
  // Publishes the phone again; returns when it is. Throws
  // std::runtime_error when it cannot. Nothing happens when it is plugged.
  void Plug();
  // Waits until the phone's plugged state is plugged, at most timeout; for
  // tests of a fault's unplug and re-plug. Returns whether it came.
  bool WaitPlugged(bool plugged, std::chrono::milliseconds timeout) const;
  // Stops serving and unplugs. The destructor calls it.
  void Stop();

  const PhoneStats &Stats() const { return stats_; }

private:
  void Serve();
  void ServeSession(PhonePublication &publication, FaultPlan &faults);
  // Publishes the phone; null with *problem when it cannot.
  std::unique_ptr<PhonePublication> Publish(std::string *problem) const;
  // With the lock held: removes the sockets and tells the waiters.
  void Unpublish();

  const PhoneOptions options_;
  const std::string devicePath_;
  std::unique_ptr<ServedFolder> folder_;
  std::unique_ptr<PhoneLock> nameLock_; // the phone's claim on its name, for its whole life
  PhoneStats stats_;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::unique_ptr<PhonePublication> publication_; // guarded by lock_; null while unplugged
  bool unplugWanted_ = false;                     // guarded by lock_
  bool stopping_ = false;                         // guarded by lock_
  bool faultUnplugged_ = false;                   // guarded by lock_: a fault unplugged the phone
  std::thread thread_;
};

} // namespace wqx::phone
