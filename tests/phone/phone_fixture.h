// A phone on a thread, serving a temporary folder, published in a temporary
// device folder, with a raw host connected to it.
#pragma once

#include "phone/phone.h"
#include "tests/phone/raw_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wqxtest {

class PhoneFixture : public ::testing::Test {
protected:
  // Options for a phone on this fixture's folders.
  wqx::phone::PhoneOptions Options() const;
  // Starts the phone and connects the host.
  void Start(const wqx::phone::PhoneOptions &options);
  void Start() { Start(Options()); }

  // Sends a request and returns the next message.
  Bytes Ask(uint16_t cmd, const Bytes &payload = {}, std::optional<uint32_t> key = std::nullopt);
  // The next message, or empty when none comes.
  Bytes Next(int timeoutMs = 5000);
  // Whether nothing arrives for a short while: for what the phone must not send.
  bool Quiet(int ms = 100);

  std::string Served(const std::string &relative) const { return root_.Path() + "/" + relative; }
  void Put(const std::string &relative, const std::string &content) const;
  // The file's content, or "<none>" when it does not exist.
  std::string Get(const std::string &relative) const;
  bool Exists(const std::string &relative) const;
  // The names in a served folder, in byte order.
  std::vector<std::string> Names(const std::string &relative = "") const;

  TempDir root_;
  TempDir devices_;
  std::unique_ptr<wqx::phone::Phone> phone_;
  RawHost host_;
};

// count bytes of a repeating pattern, for file contents.
std::string Pattern(size_t count, unsigned seed = 1);

} // namespace wqxtest
