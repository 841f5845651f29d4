// Picking rows of the entry-point table by name inside an X-macro pass. A list marks a row by
// defining `<prefix><name>` as `~, 1`; then
//   STANDIN_WHEN_LISTED(prefix, name)(tokens)    keeps the tokens for marked rows only,
//   STANDIN_UNLESS_LISTED(prefix, name)(tokens)  keeps them for every other row.
#pragma once

#define STANDIN_PP_CAT(a, b) STANDIN_PP_CAT_(a, b)
#define STANDIN_PP_CAT_(a, b) a##b
#define STANDIN_PP_SECOND(a, b, ...) b
#define STANDIN_PP_SECOND_(...) STANDIN_PP_SECOND(__VA_ARGS__)
#define STANDIN_PP_LISTED(prefix, name) STANDIN_PP_SECOND_(prefix##name, 0, ~)
#define STANDIN_PP_KEEP_1(...) __VA_ARGS__
#define STANDIN_PP_KEEP_0(...)
#define STANDIN_PP_DROP_1(...)
#define STANDIN_PP_DROP_0(...) __VA_ARGS__

#define STANDIN_WHEN_LISTED(prefix, name) STANDIN_PP_CAT(STANDIN_PP_KEEP_, STANDIN_PP_LISTED(prefix, name))
#define STANDIN_UNLESS_LISTED(prefix, name) STANDIN_PP_CAT(STANDIN_PP_DROP_, STANDIN_PP_LISTED(prefix, name))

// Rows that live in the sibling library, never in an engine build.
#define STANDIN_SIBLING_DLLGetTidewire ~, 1
