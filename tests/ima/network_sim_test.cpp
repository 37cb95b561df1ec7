// Network ports and portals end to end on the simulated adapter, through the port's own handlers.
#include <gmock/gmock.h>

#include "ima/frame.h"
#include "ima_support.h"

namespace ima_test {
namespace {

class FerroxNetwork : public SimImaTest {
  protected:
    FerroxNetwork() : SimImaTest("ferrox") {}
    const std::string phba = "Quilmar0/iSCSIPhysicalHBA0";
};

TEST_F(FerroxNetwork, AddressMaskAndGatewayRoundTrip) {
    const IMA_OID portal = id(IMA_OBJECT_TYPE_NETWORK_PORTAL, phba + "/Network/TCPIPConfiguration");
    IMA_IP_ADDRESS ip{1, {10, 1, 2, 3}};
    ASSERT_EQ(IMA_SetNetworkPortalIpAddress(portal, &ip), IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    IMA_NETWORK_PORTAL_PROPERTIES props{};
    ASSERT_EQ(IMA_GetNetworkPortalProperties(portal, &props), IMA_STATUS_SUCCESS);
    EXPECT_EQ(props.ipAddress.ipAddress[0], 10);
    EXPECT_EQ(props.ipAddress.ipAddress[3], 3);
    IMA_IP_PROPERTIES ipp{};
    ASSERT_EQ(IMA_VMW_GetIpProperties(id(IMA_OBJECT_TYPE_PHBA, phba), &ipp), IMA_STATUS_SUCCESS);
    EXPECT_EQ(ipp.subnetMaskValid, 1u);
    EXPECT_EQ(ipp.subnetMask.ipAddress[3], 0) << "the mask 0.0.0.0 became 255.255.255.0";
    EXPECT_EQ(ipp.subnetMask.ipAddress[2], 255);

    ASSERT_EQ(IMA_SetSubnetMask(id(IMA_OBJECT_TYPE_PHBA, phba), IMA_IP_ADDRESS{1, {255, 255, 0, 0}}),
              IMA_STATUS_SUCCESS);
    ASSERT_EQ(IMA_VMW_GetIpProperties(id(IMA_OBJECT_TYPE_PHBA, phba), &ipp), IMA_STATUS_SUCCESS);
    EXPECT_EQ(ipp.subnetMask.ipAddress[2], 0);
    ASSERT_EQ(IMA_GetNetworkPortalProperties(portal, &props), IMA_STATUS_SUCCESS);
    EXPECT_EQ(props.ipAddress.ipAddress[3], 3) << "a mask change keeps the address";

    ASSERT_EQ(IMA_SetDefaultGateway(id(IMA_OBJECT_TYPE_PHBA, phba), IMA_IP_ADDRESS{1, {10, 1, 0, 1}}),
              IMA_STATUS_SUCCESS)
        << toka::test::last_status().text;
    ASSERT_EQ(IMA_VMW_GetIpProperties(id(IMA_OBJECT_TYPE_PHBA, phba), &ipp), IMA_STATUS_SUCCESS);
    EXPECT_EQ(ipp.defaultGatewayValid, 1u);
    EXPECT_EQ(ipp.defaultGateway.ipAddress[3], 1);
    EXPECT_EQ(IMA_SetIpConfigMethod(id(IMA_OBJECT_TYPE_PNP, phba + "/Network/NICConfiguration"), 2),
              IMA_ERROR_INVALID_PARAMETER);
}

TEST_F(FerroxNetwork, PortRecords) {
    IMA_PNP_PROPERTIES pnp{};
    ASSERT_EQ(IMA_GetPnpProperties(id(IMA_OBJECT_TYPE_PNP, phba + "/Network/NICConfiguration"), &pnp),
              IMA_STATUS_SUCCESS);
    EXPECT_EQ(pnp.associatedPhbaOid.objectType, IMA_OBJECT_TYPE_PHBA);
    EXPECT_EQ(
        pnp.currentTransferRate,
        ima::speed_mbps(toka::test::property_value(phba + "/Network/NICConfiguration/PortSpeed")->c_str()));
    IMA_NETWORK_PORT_STATUS status = 9;
    ASSERT_EQ(IMA_GetNetworkPortStatus(id(IMA_OBJECT_TYPE_LNP, phba), &status), IMA_STATUS_SUCCESS);
    EXPECT_LE(status, 4u);
    IMA_VMW_MTU_PROPERTIES mtu{};
    ASSERT_EQ(IMA_VMW_GetMtuProperties(id(IMA_OBJECT_TYPE_PHBA, phba), &mtu), IMA_STATUS_SUCCESS);
    EXPECT_GT(mtu.mtu, 0);
}

class Qm3Network : public SimImaTest {
  protected:
    Qm3Network() : SimImaTest("qm3") {}
};

TEST_F(Qm3Network, NoIpv6OnQm3) {
    IMA_VMW_NETWORK_PORTAL_PROPERTIES *record = nullptr;
    EXPECT_EQ(
        IMA_VMW_GetNetworkPortalProperties(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0"), &record),
        IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(record, nullptr);
    IMA_VMW_EXTENDED_IP_PROPERTIES x{};
    EXPECT_EQ(IMA_VMW_GetExtendedIpProperties(id(IMA_OBJECT_TYPE_PHBA, "Quilmar0/iSCSIPhysicalHBA0"), &x),
              IMA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(x.subnetMaskSettable, 1u) << "the IPv4 part is filled";
}

}  // namespace
}  // namespace ima_test
