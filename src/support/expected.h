#pragma once
// Include this instead of <expected>.
//
// Workaround: clang before 16 cannot instantiate libstdc++ 12's std::expected
// for types with non-trivial destructors (it lacks conditionally trivial
// special members, P0848). Only the fuzzing toolchain (clang-14) needs the
// replacement in expected_compat.h; drop it once that toolchain is clang 16+.
#if defined(__clang__) && __clang_major__ < 16 && !defined(_LIBCPP_VERSION)
#include "support/expected_compat.h"
#else
#include <expected>
#endif
