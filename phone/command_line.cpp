/*
 * Turns the program's arguments into a CommandLine in two passes. CLI11 first stores plain values
 * straight into PhoneOptions and leaves those with a syntax of their own as strings in Texts;
 * ApplyTexts then converts these and CheckOptions judges the finished set. Failures in either pass
 * are thrown as CLI11 errors, so a single catch in ParseCommandLine reports them and picks the
 * exit code.
 */
#include "phone/command_line.h"

#include "phone/fault_spec.h"
#include "phone/packet_layout.h"

#include <CLI/CLI.hpp>

namespace wqx::phone {
namespace {

// The option texts, as given; turned into options after parsing.
struct Texts {
  // An empty string or list means the option was not given. Each single text is tested for that
  // before conversion, so the value already in PhoneOptions stays.
  std::string digestKey, freeSize, unplugAt, stray;
  std::vector<std::string> apps, silentOn, errorOn, splitOnly, strayOnly;
};

// Unwraps a parser's result, or throws with the option's name and the offending text. It may only
// run inside ParseCommandLine's try block, where the exception is handled like CLI11's own parse
// errors.
template <typename T> T Need(const std::optional<T> &value, const std::string &option, const std::string &text) {
  if (!value) throw CLI::ValidationError(option, "bad value \"" + text + "\"");
  return *value;
}

// One bad text rejects the whole list, since Need throws before anything is returned. The
// narrowing cast relies on ParseNumber keeping to the kMaxU16 limit passed to it.
std::vector<uint16_t> Codes(const std::vector<std::string> &texts, const std::string &option) {
  std::vector<uint16_t> codes;
  for (const std::string &text : texts)
    codes.push_back(static_cast<uint16_t>(Need(ParseNumber(text, kMaxU16), option, text)));
  return codes;
}

// Converts in a fixed order and stops at the first bad text, so options may be partly filled when
// it throws.
void ApplyTexts(const Texts &texts, PhoneOptions *options) {
  if (!texts.digestKey.empty())
    options->digestKey = static_cast<uint32_t>(Need(ParseNumber(texts.digestKey, kMaxU32), "--digest-key", texts.digestKey));
  if (!texts.freeSize.empty())
    options->freeSize = static_cast<uint32_t>(Need(ParseNumber(texts.freeSize, kMaxU32), "--free-size", texts.freeSize));
  for (const std::string &app : texts.apps) options->appTexts.insert(Need(ParseAppText(app), "--app", app));
  PhoneFaults &faults = options->faults;
  if (!texts.unplugAt.empty())
    std::tie(faults.unplugAtStep, faults.unplugAtOccurrence) = Need(ParseStepFault(texts.unplugAt), "--unplug-at", texts.unplugAt);
  for (const std::string &text : texts.silentOn) faults.silentOn.push_back(Need(ParseSilentFault(text), "--silent-on", text));
  for (const std::string &text : texts.errorOn) faults.errorOn.push_back(Need(ParseErrorFault(text), "--error-on", text));
  if (!texts.stray.empty()) faults.strayBytes = Need(ParseHexBytes(texts.stray), "--stray", texts.stray);
  faults.splitOnly = Codes(texts.splitOnly, "--split-only");
  faults.strayOnly = Codes(texts.strayOnly, "--stray-only");
}

// CLI11 keeps references to these fields and writes to them during parse, so line and texts must
// outlive the parsing. capture_default_str records the value a field holds at this moment for the
// help text, so defaults must be in place before this call.
void AddOptions(CLI::App &app, CommandLine *line, Texts *texts) {
  PhoneOptions &o = line->options;
  app.add_option("--root", o.root, "Folder served as the phone's file system")->required()->check(CLI::ExistingDirectory);
  app.add_option("--name", o.name, "Device name")->capture_default_str();
  app.add_option("--device-folder", o.deviceFolder, "Folder where the phone is published")->capture_default_str();
  app.add_option("--solution-version", o.solutionVersion, "SolutionVersion: below 2 SV1, else SV2")->capture_default_str();
  app.add_option("--buffer-length", o.bufferLength, "WQXConfig buffer length (SV1 chunks, packet-mode pieces)")->capture_default_str();
  app.add_option("--rx", o.rx, "Rx: SV2 write chunk length")->capture_default_str();
  app.add_option("--tx", o.tx, "Tx: SV2 read block length")->capture_default_str();
  app.add_option("--digest-key", texts->digestKey, "Digest key (none: no digest mode)");
  app.add_option("--battery", o.batteryLevel, "Battery level")->capture_default_str();
  app.add_option("--free-size", texts->freeSize, "Free size reported (default: the real one)");
  app.add_option("--app", texts->apps, "Application information text, NAME=TEXT (repeatable)");
  app.add_option("--listing-piece", o.listingPiece, "Bytes per transfer of a listing stream")->capture_default_str();
  app.add_option("--pairing-limit", o.pairingLimitMs, "MS a host's first pipe waits for its second")->capture_default_str();
  app.add_option("--stall-limit", o.stallLimitMs, "MS a send waits for a host that does not read")->capture_default_str();
  app.add_option("--unplug-after-bytes", o.faults.unplugAfterBytes, "Fault: unplug after N bytes sent");
  app.add_option("--unplug-at", texts->unplugAt, "Fault: unplug at STEP[:N] (a step name or request code)");
  app.add_option("--replug-after", o.faults.replugAfterMs, "Plug in again MS milliseconds after a fault's unplug");
  app.add_option("--silent-on", texts->silentOn, "Fault: no answer to CMD[:N] (repeatable)");
  app.add_option("--error-on", texts->errorOn, "Fault: error answer to CMD[:CODE[:N]] (repeatable)");
  app.add_option("--split", o.faults.splitPiece, "Fault: packets sent in pieces of N bytes");
  app.add_option("--split-only", texts->splitOnly, "Split only packets of this code (repeatable)");
  app.add_option("--stray", texts->stray, "Fault: these bytes (hex) sent before packets");
  app.add_option("--stray-only", texts->strayOnly, "Stray bytes only before packets of this code (repeatable)");
  app.add_flag("-v,--verbose", line->verbose, "One line per event on standard error");
}

} // namespace

// Returns -1 when the program should go on with the filled line; otherwise the result is the exit
// code, 0 after a help request and 2 after a refused command line. After a refusal line may hold
// some of the new values.
int ParseCommandLine(int argc, const char *const *argv, CommandLine *line) {
  CLI::App app{"wqxefs-phone: an emulated phone serving a folder as its file system"};
  Texts texts;
  AddOptions(app, line, &texts);
  try {
    app.parse(argc, argv);
    ApplyTexts(texts, &line->options);
    // Checked last, because only now do the options hold both the values CLI11 stored and the
    // converted texts.
    std::string problem = CheckOptions(line->options);
    if (!problem.empty()) throw CLI::ValidationError(problem);
  } catch (const CLI::ParseError &error) {
    // exit prints the help or the error message and returns CLI11's own code. Its non-zero codes
    // are folded into one: a ValidationError gives 105 here, and the caller gets 2.
    int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }
  return -1;
}

} // namespace wqx::phone
