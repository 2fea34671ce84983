#pragma once

// The seven ways an alarm is delivered, and a set of them as a rule or an alarm asks for.

#include <array>
#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace trevalon {

// In the order the rules' columns and the manager's lists show them.
enum class AlarmMethodKind : int { kEmail, kSms, kSmsByHttp, kSysLog, kSnmp, kSnpp, kWebhook };

inline constexpr std::size_t kAlarmMethodCount = 7;
inline constexpr std::array<AlarmMethodKind, kAlarmMethodCount> kAlarmMethodKinds = {
    AlarmMethodKind::kEmail,   AlarmMethodKind::kSms,  AlarmMethodKind::kSmsByHttp,
    AlarmMethodKind::kSysLog,  AlarmMethodKind::kSnmp, AlarmMethodKind::kSnpp,
    AlarmMethodKind::kWebhook,
};

// The method's name as stored in alarm_method.type and shown with each alarm: "Email", "SMS",
// "SMS by HTTP", "SysLog", "SNMP", "SNPP", "Webhook".
std::string_view AlarmMethodType(AlarmMethodKind method);

class AlarmMethodSet {
  public:
    AlarmMethodSet() = default;
    AlarmMethodSet(std::initializer_list<AlarmMethodKind> methods) {
        for (const AlarmMethodKind method : methods) {
            Set(method);
        }
    }

    bool Has(AlarmMethodKind method) const { return bits_.test(Index(method)); }
    void Set(AlarmMethodKind method, bool on = true) { bits_.set(Index(method), on); }
    bool Any() const { return bits_.any(); }
    AlarmMethodSet operator&(AlarmMethodSet other) const {
        AlarmMethodSet both;
        both.bits_ = bits_ & other.bits_;
        return both;
    }
    AlarmMethodSet operator|(AlarmMethodSet other) const {
        AlarmMethodSet either;
        either.bits_ = bits_ | other.bits_;
        return either;
    }
    AlarmMethodSet Without(AlarmMethodSet other) const {
        AlarmMethodSet rest;
        rest.bits_ = bits_ & ~other.bits_;
        return rest;
    }
    bool operator==(const AlarmMethodSet&) const = default;

    // By position in kAlarmMethodKinds, for lists that show the methods in that order.
    static AlarmMethodSet FromBits(std::bitset<kAlarmMethodCount> bits) {
        AlarmMethodSet set;
        set.bits_ = bits;
        return set;
    }
    std::bitset<kAlarmMethodCount> Bits() const { return bits_; }

  private:
    static std::size_t Index(AlarmMethodKind method) { return static_cast<std::size_t>(method); }
    std::bitset<kAlarmMethodCount> bits_;
};

}  // namespace trevalon
