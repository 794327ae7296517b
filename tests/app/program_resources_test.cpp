// What Explorer, the loader and Task Manager read from the two executables.

#include "resources/version.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace orvalin {
namespace {

using testing::siblingPath;

// The shipped program, and the dev-host program the tests run.
const wchar_t* const programs[] = {L"orvalin.exe", L"orvalin-devhost.exe"};

class Image {
public:
    explicit Image(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~Image()
    {
        if (module_) {
            FreeLibrary(module_);
        }
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    HMODULE module() const noexcept { return module_; }

    // The resource's bytes, empty when there is none.
    std::string resource(LPCWSTR id, LPCWSTR type) const
    {
        const HRSRC found = FindResourceW(module_, id, type);
        if (!found) {
            return {};
        }
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return bytes ? std::string(bytes, SizeofResource(module_, found)) : std::string{};
    }

private:
    HMODULE module_;
};

std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The copyright line of the licence the program ships with.
std::string licenceCopyright()
{
    std::ifstream licence(std::filesystem::path(siblingPath(L"LICENSE")));
    std::string line;
    while (std::getline(licence, line)) {
        if (line.rfind("Copyright", 0) == 0) {
            return line;
        }
    }
    return {};
}

std::wstring versionString(const std::vector<char>& block, const wchar_t* name)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return static_cast<const wchar_t*>(value);
}

// One icon group, 101, with every size in 32 bits.
TEST(ProgramResources, IconGroupHoldsEverySizeInThirtyTwoBits)
{
#pragma pack(push, 2)
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
    struct GroupHeader {
        WORD reserved, type, count;
    };
#pragma pack(pop)
    for (const wchar_t* program : programs) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(program)));
        const Image image(siblingPath(program));
        ASSERT_NE(image.module(), nullptr);
        const std::string group = image.resource(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
        ASSERT_GE(group.size(), sizeof(GroupHeader));
        const auto* header = reinterpret_cast<const GroupHeader*>(group.data());
        ASSERT_EQ(group.size(), sizeof(GroupHeader) + header->count * sizeof(GroupEntry));
        const auto* entries = reinterpret_cast<const GroupEntry*>(header + 1);
        std::set<int> sizes;
        for (WORD i = 0; i < header->count; ++i) {
            EXPECT_EQ(entries[i].bitCount, 32);
            sizes.insert(entries[i].width == 0 ? 256 : entries[i].width);
        }
        EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
        EXPECT_EQ(header->count, 10);
    }
}

// Common Controls 6, Windows 10 and 11, per-monitor v2 awareness with the older fallback,
// and the caller's own rights.
TEST(ProgramResources, ManifestDeclaresWhatTheProgramExpects)
{
    const char* const declarations[] = {
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
    };
    for (const wchar_t* program : programs) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(program)));
        const Image image(siblingPath(program));
        ASSERT_NE(image.module(), nullptr);
        const std::string manifest = image.resource(CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
        ASSERT_FALSE(manifest.empty());
        for (const char* declaration : declarations) {
            EXPECT_NE(manifest.find(declaration), std::string::npos) << declaration;
        }
    }
}

// Explorer's Properties and Task Manager read these; the version is the project's one.
TEST(ProgramResources, VersionBlockNamesTheProgramAndItsVersion)
{
    const std::string copyright = licenceCopyright();
    ASSERT_FALSE(copyright.empty());
    const std::wstring version = widen(ORVALIN_VERSION_TEXT);
    const WORD numbers[] = {ORVALIN_VERSION_NUMBERS};
    for (const wchar_t* program : programs) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(program)));
        const std::wstring path = siblingPath(program);
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_GT(size, 0u);
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(numbers[1], numbers[0]));
        EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(numbers[3], numbers[2]));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        EXPECT_EQ(versionString(block, L"ProductName"), L"Orvalin");
        EXPECT_EQ(versionString(block, L"FileDescription"), L"Orvalin");
        EXPECT_EQ(versionString(block, L"OriginalFilename"), program);
        EXPECT_EQ(versionString(block, L"LegalCopyright"), widen(copyright));
        EXPECT_EQ(versionString(block, L"FileVersion"), version);
        EXPECT_EQ(versionString(block, L"ProductVersion"), version);
    }
}

} // namespace
} // namespace orvalin
