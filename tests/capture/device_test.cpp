#include "capture/device.h"

#include "tests/support/output.h"

#include <gtest/gtest.h>

#include <string>

namespace orvalin {
namespace {

using Microsoft::WRL::ComPtr;

ComPtr<IUnknown> identity(IUnknown* object)
{
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(object->QueryInterface(IID_PPV_ARGS(unknown.GetAddressOf())), S_OK);
    return unknown;
}

TEST(CreateDevice, GivesTheDeviceItsDxgiSideAndLogsTheAdapter)
{
    testing::CapturedStream output(stdout);
    const Device device = createDevice();
    output.stop();
    const std::string log = output.text();

    ASSERT_TRUE(device.device && device.context && device.dxgiDevice && device.dxgiFactory);
    ComPtr<ID3D11DeviceContext> immediate;
    device.device->GetImmediateContext(immediate.GetAddressOf());
    EXPECT_EQ(device.context, immediate);
    EXPECT_EQ(identity(device.dxgiDevice.Get()), identity(device.device.Get()));

    ComPtr<IDXGIAdapter> adapter;
    ASSERT_EQ(device.dxgiDevice->GetAdapter(adapter.GetAddressOf()), S_OK);
    ComPtr<IDXGIFactory2> owner;
    ASSERT_EQ(adapter->GetParent(IID_PPV_ARGS(owner.GetAddressOf())), S_OK);
    EXPECT_EQ(identity(device.dxgiFactory.Get()), identity(owner.Get()));

    DXGI_ADAPTER_DESC description;
    ASSERT_EQ(adapter->GetDesc(&description), S_OK);
    std::string name;
    for (const wchar_t* c = description.Description; *c; ++c) {
        ASSERT_LT(*c, 0x80) << "the expected line is built for an ASCII adapter name";
        name += static_cast<char>(*c);
    }
    EXPECT_EQ(log, "GPU: " + name + "\n");
}

} // namespace
} // namespace orvalin
