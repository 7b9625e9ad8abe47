// Checks the registered contract against itself: every type once, every
// literal once, every member reachable, every operation in its place.
#include <gtest/gtest.h>

#include <set>

#include "tavrik/TavrikWebservice.h"
#include "tavrik/interface_registry.h"
#include "tavrik/settings.h"
#include "tavrik/type_registry.h"

namespace tavrik {
namespace {

class Contract : public ::testing::Test {
protected:
    void SetUp() override { RegisterTavrikWebservice(); }
    const InterfaceInfo& iface() const { return *InterfaceRegistry::instance().find("ITavrikWebservice"); }
};

TEST_F(Contract, EveryTypeIsRegisteredOnceAndHasWhatItsKindNeeds) {
    std::set<std::pair<std::string, std::string>> names;
    for (const TypeInfo* type : TypeRegistry::instance().all()) {
        EXPECT_TRUE(names.emplace(type->ns, type->name).second) << "twice: " << type->name;
        switch (type->kind) {
            case Kind::Enumeration: {
                EXPECT_FALSE(type->literals.empty()) << type->name;
                EXPECT_LE(type->literals.size(), 256u) << type->name;
                std::set<std::string> literals(type->literals.begin(), type->literals.end());
                EXPECT_EQ(literals.size(), type->literals.size()) << "a literal twice in " << type->name;
                break;
            }
            case Kind::Record: {
                EXPECT_TRUE(type->create) << type->name;
                std::set<std::string> elements;
                for (const MemberInfo& m : type->members) {
                    EXPECT_TRUE(elements.insert(m.externalName).second) << type->name << "." << m.name;
                    EXPECT_TRUE(m.type && m.get && m.set) << type->name << "." << m.name;
                    if (m.type->kind == Kind::Array) {
                        EXPECT_FALSE(m.itemName.empty()) << type->name << "." << m.name;
                    }
                }
                break;
            }
            case Kind::Array:
                ASSERT_NE(type->entry, nullptr) << type->name;
                EXPECT_EQ(type->name, "ArrayOf" + std::string(type->entry->kind == Kind::Int64    ? "Long"
                                                              : type->entry->kind == Kind::String ? "String"
                                                                                                  : type->entry->name));
                break;
            default:
                break;
        }
    }
}

TEST_F(Contract, TheElevenOperationsInTheirOrder) {
    const std::vector<std::string> expected = {"GroupSms",
                                               "PtpSms",
                                               "GetCredit",
                                               "GetDiscountCredit",
                                               "GetPanelExpireDate",
                                               "GetReceiveSms",
                                               "ResetReceiveSmsVisitedStatus",
                                               "GetSmsDelivery",
                                               "GetSmsDeliveryWithClientId",
                                               "GetServertime",
                                               "GetSenderNumbers"};
    std::vector<std::string> names;
    for (const OperationInfo& op : iface().operations) {
        names.push_back(op.name);
        EXPECT_EQ(op.resultName, op.name + "Result");
        ASSERT_FALSE(op.parameters.empty());
        EXPECT_EQ(op.parameters.front().name, "security");
        EXPECT_EQ(op.parameters.front().type->name, "AuthenticationModel");
        EXPECT_EQ(iface().soapActionOf(op.name),
                  std::string(settings::serviceNamespace) + "ITavrikWebservice/" + op.name);
    }
    EXPECT_EQ(names, expected);
}

TEST_F(Contract, ItemAndElementNamesOfTheArrayPlaces) {
    const TypeRegistry& types = TypeRegistry::instance();
    auto memberOf = [&](const TypeInfo& type, const std::string& name) -> const MemberInfo& {
        for (const MemberInfo& m : type.members)
            if (m.name == name) return m;
        throw std::runtime_error("no member " + name);
    };
    const TypeInfo& ptp = types.of<PtpSmsModel>();
    EXPECT_EQ(memberOf(ptp, "Message_").externalName, "Message");
    EXPECT_EQ(memberOf(ptp, "Message_").itemName, "string");
    EXPECT_EQ(memberOf(ptp, "YourMessageId").itemName, "long");
    EXPECT_EQ(memberOf(types.of<GroupSmsModel>(), "Message_").type->kind, Kind::String);
    EXPECT_EQ(memberOf(types.of<GetReceiveSmsModel>(), "Message_").externalName, "Message");
    EXPECT_EQ(memberOf(types.of<ReturnSmsResult>(), "TavIds").itemName, "long");

    EXPECT_EQ(iface().operation("GetSmsDelivery")->parameters[1].itemName, "long");
}

TEST_F(Contract, LiteralNamesFollowTheWireSpelling) {
    EXPECT_EQ(LiteralName(SmsReturn::Successful), "Successful");
    EXPECT_EQ(LiteralName(SmsReturn::SiteUpdating), "SiteUpdating");
    EXPECT_EQ(LiteralName(SmsStatus::NotDeliverdDelay), "NotDeliverdDelay");
    EXPECT_EQ(LiteralName(SmsStatus::NotDeliveredBlockPanel), "NotDeliveredBlockPanel");
    EXPECT_EQ(LiteralName(SmsStatus::WaitingForRecheckInOprator), "WaitingForRecheckInOprator");
    EXPECT_EQ(LiteralName(OperatorSmsSendType::Flash), "Flash");
    EXPECT_EQ(TypeRegistry::instance().of<SmsReturn>().literals.size(), 15u);
    EXPECT_EQ(TypeRegistry::instance().of<SmsStatus>().literals.size(), 18u);
}

}  // namespace
}  // namespace tavrik
