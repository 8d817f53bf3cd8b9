/*
 * Runs a phone inside the test process and gives tests two ways to reach it: messages through the
 * raw host, and direct access to the served folder on disk. Start has to come before Ask, Next and
 * Quiet, while Put, Get, Exists and Names work without a running phone.
 */
#include "tests/phone/phone_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wqxtest {

wqx::phone::PhoneOptions PhoneFixture::Options() const {
  wqx::phone::PhoneOptions options;
  options.root = root_.Path();
  options.deviceFolder = devices_.Path();
  options.name = "p";
  return options;
}

void PhoneFixture::Start(const wqx::phone::PhoneOptions &options) {
  phone_ = std::make_unique<wqx::phone::Phone>(options);
  // ASSERT_TRUE only leaves Start, so the calling test runs on after a failed connection.
  ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
}

Bytes PhoneFixture::Ask(uint16_t cmd, const Bytes &payload, std::optional<uint32_t> key) {
  EXPECT_TRUE(host_.SendRequest(cmd, payload, key));
  return Next();
}

Bytes PhoneFixture::Next(int timeoutMs) { return host_.Receive(timeoutMs).value_or(Bytes{}); }

bool PhoneFixture::Quiet(int ms) { return !host_.Receive(ms).has_value(); }

void PhoneFixture::Put(const std::string &relative, const std::string &content) const {
  std::filesystem::create_directories(std::filesystem::path(Served(relative)).parent_path());
  std::ofstream(Served(relative), std::ios::binary) << content;
}

std::string PhoneFixture::Get(const std::string &relative) const {
  std::ifstream file(Served(relative), std::ios::binary);
  if (!file) return "<none>";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool PhoneFixture::Exists(const std::string &relative) const {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link whose target is missing still exists here.
  return std::filesystem::exists(std::filesystem::symlink_status(Served(relative), ignored));
}

std::vector<std::string> PhoneFixture::Names(const std::string &relative) const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(Served(relative)))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Pattern(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  // The unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every run.
  uint32_t state = seed * 2654435761u + 1;
  for (char &c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return bytes;
}

} // namespace wqxtest
