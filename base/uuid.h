#pragma once

// The one way this project gives a type its IID, so that __uuidof(Type) finds it:
//
//   ORVALIN_UUID(Type, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", Namespace)
//
// written at global scope after the type's declaration, naming the type's namespace
// (left out for the global namespace). The type must be declared with `struct`.
//
// With MinGW-w64's headers, GCC's and Clang's alike, __uuidof is MinGW's own template,
// which only __CRT_UUID_DECL (at global scope) specialises; it gets the fields of the
// text. Elsewhere (MSVC, which needs /Zc:preprocessor for __VA_OPT__) the IID is
// attached by a redeclaration inside the type's namespace.

#include <guiddef.h>

#ifdef __CRT_UUID_DECL

namespace orvalin::uuid_text {

consteval unsigned long hexDigit(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned long>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned long>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned long>(digit - 'A' + 10);
    }
    throw "an IID text has a character that is not a hexadecimal digit";
}

// Field `index` of the text in the order of a GUID's initializer: Data1, Data2, Data3,
// then the eight bytes of Data4. A malformed text is no constant, so it does not compile.
consteval unsigned long field(const char (&text)[37], int index)
{
    constexpr int dashes[] = {8, 13, 18, 23};
    constexpr int starts[] = {0, 9, 14, 19, 21, 24, 26, 28, 30, 32, 34};
    constexpr int lengths[] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int dash : dashes) {
        if (text[dash] != '-') {
            throw "an IID text is not of the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
        }
    }
    unsigned long value = 0;
    for (int at = starts[index]; at < starts[index] + lengths[index]; ++at) {
        value = value * 16 + hexDigit(text[at]);
    }
    return value;
}

} // namespace orvalin::uuid_text

#define ORVALIN_UUID_FIELDS(text)                                                                              \
    orvalin::uuid_text::field(text, 0), orvalin::uuid_text::field(text, 1), orvalin::uuid_text::field(text, 2), \
        orvalin::uuid_text::field(text, 3), orvalin::uuid_text::field(text, 4),                                \
        orvalin::uuid_text::field(text, 5), orvalin::uuid_text::field(text, 6),                                \
        orvalin::uuid_text::field(text, 7), orvalin::uuid_text::field(text, 8),                                \
        orvalin::uuid_text::field(text, 9), orvalin::uuid_text::field(text, 10)
// Expands the fields into __CRT_UUID_DECL's twelve arguments.
#define ORVALIN_CRT_UUID_DECL(...) __CRT_UUID_DECL(__VA_ARGS__)

#define ORVALIN_UUID(Type, text, ...) ORVALIN_CRT_UUID_DECL(__VA_ARGS__ __VA_OPT__(::) Type, ORVALIN_UUID_FIELDS(text))
#else
#define ORVALIN_UUID(Type, text, ...) __VA_OPT__(namespace __VA_ARGS__ {) struct __declspec(uuid(text)) Type; __VA_OPT__(})
#endif
