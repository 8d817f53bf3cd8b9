/*
 * Registers the ui subcommand and runs it: the server is built first, its address is printed and
 * offered to the browser, then Serve holds the thread until an interrupt. AddUiCommand only stores
 * the action, so the options are read when it runs, not when it is registered.
 */
#include "ui/command_ui.h"

#include "cli/interrupt.h"
#include "ui/browser.h"
#include "ui/ui_server.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace wqxui {
namespace {

struct UiArgs {
  // Stays 0 only when --port is not given, since the option's check accepts 1 to 65535.
  int port = 0;
  bool noBrowser = false;
};

// -d, else $WQXEFS_DEVICE, else the only phone attached (chosen when the
// page first asks, so the server may start before the phone comes).
std::string ChosenPhone(const wqxcli::GlobalOptions &options) {
  if (!options.device.empty()) return options.device;
  const char *fromEnvironment = std::getenv("WQXEFS_DEVICE");
  return fromEnvironment != nullptr ? fromEnvironment : "";
}

void RunUi(const wqxcli::GlobalOptions &options, const UiArgs &args) {
  UiServer server({ChosenPhone(options), args.port});
  std::string address = server.Address();
  std::printf("%s\n", address.c_str());
  // Stdout may be buffered when it is a pipe; without the flush a reader could wait for the
  // address while Serve runs.
  std::fflush(stdout);
  std::fprintf(stderr, "wqxefs ui: serving the page at the address above; Ctrl-C stops it\n");
  if (!args.noBrowser && !OpenBrowser(address)) {
    std::fprintf(stderr, "wqxefs ui: no browser could be started; open the address above\n");
  }
  wqxcli::InterruptScope interrupts;
  server.Serve([] { return wqxcli::Interrupted(); });
  std::fprintf(stderr, "wqxefs ui: stopped\n");
}

} // namespace

void AddUiCommand(CLI::App &app, wqxcli::Commands &commands, const wqxcli::GlobalOptions &options) {
  auto args = std::make_shared<UiArgs>();
  CLI::App *ui = app.add_subcommand("ui", "Manage the phone's files in the browser (a page served on 127.0.0.1)");
  ui->add_option("--port", args->port, "the port to listen on (default: a free one)")->check(CLI::Range(1, 65535));
  ui->add_flag("--no-browser", args->noBrowser, "print the page's address but open no browser");
  // The shared args outlive this function for both the parser's bindings and the action; options
  // is held by reference and must outlive commands.
  commands.push_back({ui, [&options, args] { RunUi(options, *args); }});
}

} // namespace wqxui
