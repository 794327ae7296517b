// The program as a screen reader meets it: a UI Automation client in this process
// reads the main window of the program running in another. The dev host's core
// reaches the tree, names, control types and plain properties across processes, but
// no rectangles, patterns, points, focus or events (docs/development-host.md): those are
// tested through the providers' own interfaces (tests/desktop/automation_test.cpp).

#include "tests/desktop/automation_pages.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvalin::testing {
namespace {

constexpr int entryMiddles[] = {31, 75, 119, 163, 219, 397}; // sidebar entries, client pixels at 96 DPI

// The client side of the core, resolved at run time: there is no import library.
class Client {
public:
    using Node = void*; // HUIANODE

    Client()
        : core_(LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)),
          nodeFromHandle_(entry<decltype(nodeFromHandle_)>("UiaNodeFromHandle")),
          getPropertyValue_(entry<decltype(getPropertyValue_)>("UiaGetPropertyValue")),
          navigate_(entry<decltype(navigate_)>("UiaNavigate")),
          nodeFromVariant_(entry<decltype(nodeFromVariant_)>("UiaHUiaNodeFromVariant")),
          nodeRelease_(entry<decltype(nodeRelease_)>("UiaNodeRelease"))
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // either apartment will do
    }

    bool loaded() const { return nodeFromHandle_ && getPropertyValue_ && navigate_ && nodeFromVariant_ && nodeRelease_; }

    using Owned = std::shared_ptr<void>;

    Owned own(Node node) const
    {
        return node ? Owned(node, nodeRelease_) : nullptr;
    }

    Owned fromWindow(HWND window) const
    {
        Node node = nullptr;
        return SUCCEEDED(nodeFromHandle_(window, &node)) ? own(node) : nullptr;
    }

    // The next node that way, or null.
    Owned navigate(const Owned& node, NavigateDirection direction) const
    {
        Condition always{0}; // ConditionType_True
        PROPERTYID cached = UIA_NamePropertyId;
        CacheRequest request{&always, 1, &cached, 1, nullptr, 0, 1}; // TreeScope_Element, full elements
        SAFEARRAY* found = nullptr;
        BSTR structure = nullptr;
        if (FAILED(navigate_(node.get(), direction, &always, &request, &found, &structure)) || !found) {
            return nullptr;
        }
        LONG first[2] = {0, 0};
        VARIANT element;
        VariantInit(&element);
        Node next = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(found, first, &element))) {
            nodeFromVariant_(&element, &next);
        }
        SafeArrayDestroy(found);
        SysFreeString(structure);
        return own(next);
    }

    HRESULT property(const Owned& node, PROPERTYID id, VARIANT& value) const
    {
        VariantInit(&value);
        return getPropertyValue_(node.get(), id, &value);
    }

    std::wstring name(const Owned& node) const
    {
        VARIANT value;
        if (FAILED(property(node, UIA_NamePropertyId, value)) || value.vt != VT_BSTR) {
            return L"<none>";
        }
        std::wstring text = value.bstrVal;
        VariantClear(&value);
        return text;
    }

    int intProperty(const Owned& node, PROPERTYID id) const
    {
        VARIANT value;
        return SUCCEEDED(property(node, id, value)) && value.vt == VT_I4 ? value.lVal : -1;
    }

    bool boolProperty(const Owned& node, PROPERTYID id) const
    {
        VARIANT value;
        return SUCCEEDED(property(node, id, value)) && value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
    }

private:
    struct Condition {
        int type;
    };
    struct CacheRequest {
        Condition* viewCondition;
        int scope;
        PROPERTYID* properties;
        int propertyCount;
        PATTERNID* patterns;
        int patternCount;
        int elementMode;
    };

    template <typename Entry>
    Entry entry(const char* name) const
    {
        return core_ ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(core_, name))) : nullptr;
    }

    HMODULE core_;
    HRESULT(WINAPI* nodeFromHandle_)(HWND, Node*);
    HRESULT(WINAPI* getPropertyValue_)(Node, PROPERTYID, VARIANT*);
    HRESULT(WINAPI* navigate_)(Node, NavigateDirection, Condition*, CacheRequest*, SAFEARRAY**, BSTR*);
    HRESULT(WINAPI* nodeFromVariant_)(VARIANT*, Node*);
    BOOL(WINAPI* nodeRelease_)(Node);
};

struct SeenNode {
    int depth;
    std::wstring name;
    int controlType;
    bool hasFocus;
    Client::Owned node; // released on the client's thread only
};

void walk(const Client& client, const Client::Owned& node, int depth, std::vector<SeenNode>& seen)
{
    seen.push_back({depth, client.name(node), client.intProperty(node, UIA_ControlTypePropertyId),
                    client.boolProperty(node, UIA_HasKeyboardFocusPropertyId), node});
    for (auto child = client.navigate(node, NavigateDirection_FirstChild); child;
         child = client.navigate(child, NavigateDirection_NextSibling)) {
        walk(client, child, depth + 1, seen);
    }
}

// The client and every node it holds live on one thread of their own, which runs the
// test's jobs one at a time.
class ClientThread {
public:
    struct Session {
        Client client;
        Client::Owned root;
        std::vector<SeenNode> kept; // nodes a test reads again later
    };
    using Job = std::function<void(Session&)>;

    ClientThread() : thread_([this] { serve(); }) {}

    ~ClientThread()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Runs the job; when it has not ended within the bound, calls `release`, which must
    // free it, and waits for its end: the job may use what the caller holds until then.
    // False when it had to be released.
    bool run(Job job, const std::function<void()>& release)
    {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        changed_.notify_all();
        const auto ended = [&] { return !job_; };
        if (changed_.wait_for(lock, std::chrono::milliseconds(2 * defaultWaitMs), ended)) {
            return true;
        }
        lock.unlock();
        release();
        lock.lock();
        changed_.wait(lock, ended);
        return false;
    }

private:
    void serve()
    {
        Session session;
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stopping_ || job_; });
            if (!job_) {
                return;
            }
            lock.unlock();
            job_(session);
            lock.lock();
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Job job_;
    bool stopping_ = false;
    std::thread thread_;
};

// Wine 8's COM can deadlock the client and the program in a release during a
// navigation (the program's RPC thread waits in RpcServerUnregisterIf for calls that
// wait for it), while the program's window goes on answering. Such a read is freed by
// ending the program and done again with a fresh one; a window that did not answer
// fails the test.
class ScreenReader : public ::testing::Test {
public:
    using Session = ClientThread::Session;
    using Read = std::function<bool(ScreenReader&)>; // false: a job was held

    void SetUp() override
    {
        ASSERT_TRUE(Client().loaded());
        ASSERT_TRUE(movePointer({1500, 900}));
    }

    // Runs `read` under fresh programs until no job of it is held, at most three times.
    void readUnderAFreshProgram(const Read& read)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(start());
            if (read(*this)) {
                stop();
                return;
            }
            ASSERT_TRUE(answered_) << "the program stopped answering while it was read";
            std::fprintf(stderr, "a read was held in the host's COM: starting the program again\n");
            thread_.reset();
            program_.reset();
        }
        FAIL() << "every read was held in the host's COM";
    }

    // False when the job was held, and the program ended to free it.
    bool run(ClientThread::Job job) { return thread_->run(std::move(job), [&] { endProgram(); }); }

    void click(POINT client) const
    {
        ClientToScreen(window_, &client);
        ASSERT_TRUE(movePointer(client));
        pressLeftButton();
        releaseLeftButton();
    }

    // Waits until the tree shows the page title, as it does once the program has drawn
    // the page; the last tree read is in `seen`.
    static bool showsTitle(Session& session, const wchar_t* title, std::vector<SeenNode>& seen)
    {
        return waitUntil([&] {
            seen.clear();
            walk(session.client, session.root, 0, seen);
            return seen.size() > 8 && seen[8].name == title;
        });
    }

private:
    void start()
    {
        program_.emplace(siblingPath(L"orvalin-devhost.exe"));
        window_ = program_->waitForWindow(L"OrvalinDesktop");
        ASSERT_NE(window_, nullptr);
        thread_.emplace();
        bool rooted = false;
        ASSERT_TRUE(run([&](Session& session) {
            rooted = waitUntil([&] { return (session.root = session.client.fromWindow(window_)) != nullptr; });
        }));
        ASSERT_TRUE(rooted);
    }

    // Every node is released while the program still runs; a release held in the host's
    // COM only costs the program's clean exit.
    void stop()
    {
        const bool released = run([](Session& session) {
            session.kept.clear();
            session.root.reset();
        });
        if (released) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
            ASSERT_TRUE(program_->waitForExit().has_value());
        }
        thread_.reset();
        program_.reset();
    }

    void endProgram()
    {
        DWORD_PTR result = 0;
        answered_ = SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, defaultWaitMs, &result) != 0;
        TerminateProcess(program_->handle(), 255);
        program_->waitForExit();
    }

    std::optional<ChildProcess> program_;
    HWND window_ = nullptr;
    bool answered_ = true;
    std::optional<ClientThread> thread_;
};

TEST_F(ScreenReader, ReadsEveryPageAndFindsTheFocus)
{
    const std::vector<ExpectedPage> pages = expectedPages();
    std::vector<std::vector<SeenNode>> read;
    std::vector<bool> titlesShown;
    readUnderAFreshProgram([&](ScreenReader& reader) {
        read.clear();
        titlesShown.clear();
        for (const ExpectedPage& page : pages) {
            reader.click({25, entryMiddles[page.page]});
            std::vector<SeenNode> seen;
            bool shown = false;
            if (!reader.run([&](Session& session) {
                    shown = showsTitle(session, pageNames[page.page], seen);
                    for (SeenNode& node : seen) {
                        node.node = nullptr;
                    }
                })) {
                return false;
            }
            read.push_back(std::move(seen));
            titlesShown.push_back(shown);
        }
        return true;
    });
    ASSERT_EQ(read.size(), pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        const wchar_t* title = pageNames[pages[p].page];
        SCOPED_TRACE(::testing::PrintToString(std::wstring(title)));
        const std::vector<SeenNode>& seen = read[p];
        ASSERT_TRUE(titlesShown[p]);
        ASSERT_EQ(seen.size(), pages[p].elements.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            const ExpectedElement& expected = pages[p].elements[i];
            SCOPED_TRACE(::testing::PrintToString(std::wstring(expected.name)));
            EXPECT_EQ(seen[i].depth, expected.depth);
            EXPECT_EQ(seen[i].name, expected.name);
            EXPECT_EQ(seen[i].controlType, expected.controlType);
            const bool clickedEntry = expected.depth == 2 && expected.name == std::wstring(title);
            EXPECT_EQ(seen[i].hasFocus, clickedEntry);
        }
    }
}

TEST_F(ScreenReader, AnElementOfAPageNoLongerShownIsNotAvailable)
{
    bool targetsShown = false;
    bool effectsShown = false;
    std::wstring targetsTitleName;
    std::wstring addWindowEntryName;
    readUnderAFreshProgram([&](ScreenReader& reader) {
        if (!reader.run([&](Session& session) {
                std::vector<SeenNode> seen;
                targetsShown = showsTitle(session, L"Targets", seen);
                if (targetsShown) {
                    session.kept = {seen[8], seen[3]};
                }
            })) {
            return false;
        }
        if (!targetsShown) {
            return true;
        }
        reader.click({25, entryMiddles[EffectsPage]});
        return reader.run([&](Session& session) {
            std::vector<SeenNode> seen;
            effectsShown = showsTitle(session, L"Effects", seen);
            targetsTitleName = session.client.name(session.kept[0].node);
            addWindowEntryName = session.client.name(session.kept[1].node);
        });
    });
    ASSERT_TRUE(targetsShown);
    ASSERT_TRUE(effectsShown);
    // The provider answers UIA_E_ELEMENTNOTAVAILABLE; the dev host's core hands that on
    // as the reserved not-supported value.
    EXPECT_EQ(targetsTitleName, L"<none>");
    EXPECT_EQ(addWindowEntryName, L"Add window") << "the sidebar stays";
}

} // namespace
} // namespace orvalin::testing
