// The phones of the run: the emulator in this process, one per setup.
#include "bench/bench_phone.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <utility>

#include "bench/cpu_placement_posix.h"
#include "bench/run.h"
#include "phone/phone.h"

namespace wqxbench {
namespace {

class EmulatedPhone final : public BenchPhone {
public:
  EmulatedPhone(const PhoneSetup &setup, const Run &run) : phone_(OptionsFor(setup, run)) {}

  const std::string &DevicePath() const override { return phone_.DevicePath(); }

  std::vector<double> TakeTurnarounds() override {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(turnarounds_, {});
  }

private:
  wqx::phone::PhoneOptions OptionsFor(const PhoneSetup &setup, const Run &run) {
    wqx::phone::PhoneOptions options;
    options.root = run.Served();
    options.deviceFolder = run.Devices();
    options.name = setup.name;
    options.solutionVersion = setup.solutionVersion;
    options.bufferLength = setup.bufferLength;
    options.rx = setup.rx;
    options.tx = setup.tx;
    options.listingPiece = setup.listingPiece;
    options.freeSize = kPhoneFreeSize; // a fixed answer: no file-system query per request
    if (setup.silentOn != 0) options.faults.silentOn.push_back(wqx::phone::CommandFault{setup.silentOn, 0, 0});
    options.onTurnaround = [this](wqx::phone::Turnaround, std::chrono::nanoseconds took) {
      std::lock_guard<std::mutex> hold(lock_);
      turnarounds_.push_back(static_cast<double>(took.count()) / 1000.0);
    };
    return options;
  }

  std::mutex lock_;
  std::vector<double> turnarounds_; // guarded by lock_
  wqx::phone::Phone phone_;         // last: it stops before the samples go
};

// A new folder under the system's temporary folder, with a short name: the
// device folder's socket paths have at most 107 bytes.
std::string NewRunFolder() {
  std::random_device seed;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("wqxbench" + std::to_string(seed() % 1000000));
    if (std::filesystem::create_directory(candidate)) return candidate.string();
  }
  throw std::runtime_error("cannot make the run's folder");
}

} // namespace

Run::Run() : folder_(NewRunFolder()), served_(folder_ + "/root"), devices_(folder_ + "/dev") {
  std::filesystem::create_directory(served_);
  std::filesystem::create_directory(devices_);
}

// The phones stop before their folders go.
Run::~Run() {
  phones_.clear();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

BenchPhone &Run::PhoneOf(const PhoneSetup &setup) {
  std::lock_guard<std::mutex> hold(lock_);
  std::unique_ptr<BenchPhone> &phone = phones_[setup.name];
  if (!phone) {
    PlaceOnPhone(); // the phone's thread takes the place of the thread that starts it
    try {
      phone = std::make_unique<EmulatedPhone>(setup, *this);
    } catch (...) {
      PlaceOnHost();
      throw;
    }
    PlaceOnHost();
  }
  return *phone;
}

Run &TheRun() {
  static Run run;
  return run;
}

BenchPhone &BenchPhone::Of(const PhoneSetup &setup) { return TheRun().PhoneOf(setup); }

BenchPhone &BenchPhone::TwinOf(const PhoneSetup &setup) {
  PhoneSetup twin = setup;
  twin.name += "t";
  return TheRun().PhoneOf(twin);
}

} // namespace wqxbench
