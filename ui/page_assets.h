// The page's files, embedded in the program when it is built.
#pragma once

#include <cstddef>

namespace wqxui {

struct PageAsset {
  const char *path; // as the browser asks for it: "/", "/app.js"
  const char *type; // its Content-Type
  const unsigned char *data;
  size_t size;
};

// Null when the page has no file at that path.
const PageAsset *FindPageAsset(const char *path);

} // namespace wqxui
