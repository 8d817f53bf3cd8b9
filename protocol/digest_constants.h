// The constants of the request digest. The phone's agent uses the same six
// values; both ends include this one header.
#pragma once

#include <cstdint>

namespace wqx {

constexpr uint32_t kDigestInitialWord1 = 0xEFCDAB89u;
constexpr uint32_t kDigestInitialWord2 = 0x98BADCFEu;
constexpr uint32_t kDigestStageConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu,
                                               0xCA62C1D6u};

} // namespace wqx
