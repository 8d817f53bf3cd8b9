#include "platform/pipe_file.h"

namespace wqx {

std::unique_ptr<PipeFile> OpenPipeFile(const std::string &) { return nullptr; }

} // namespace wqx
