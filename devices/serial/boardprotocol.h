#pragma once
// The byte protocol of the companion USB boards and the controller box: one
// command byte, the suffix 0xA4 after it from firmware 50 on, then a fixed
// number of parameter bytes. Replies have fixed lengths, so there is no
// framing; what the sender writes and expects is all in these helpers.
//
// Value encodings depend on the board's firmware version (0 while unknown):
// from version 50 values are 8-bit groups, before it 7-bit groups, so that
// old firmware never sees a parameter byte with the top bit set (those are
// command bytes).
#include <cstdint>
#include <vector>

namespace board {

using Bytes = std::vector<uint8_t>;

// Commands.
constexpr uint8_t kRamp = 0x81;               // sweep-out ramp value 0..4095 (two-byte value)
constexpr uint8_t kTriggerOff = 0x86;         // level trigger off
constexpr uint8_t kTriggerArm = 0x88;         // source byte, threshold (two-byte value)
constexpr uint8_t kTriggerEvent = 0x89;       // sent by the box when the armed trigger fires
constexpr uint8_t kTriggerEventAlt = 0x90;    // the same, other input
constexpr uint8_t kVersion = 0x92;            // reply "KDX" + version byte
constexpr uint8_t kReadVoltage = 0x93;        // channel byte; reply 0x87 hi lo
constexpr uint8_t kType = 0x94;               // reply one byte
constexpr uint8_t kFreqKHz = 0x95;            // kHz (four-byte value), firmware below 42
constexpr uint8_t kAttenuation = 0x96;        // attenuation code (two-byte value)
constexpr uint8_t kOutput = 0x97;             // 1 on, 0 off
constexpr uint8_t kFreqHz = 0x98;             // kHz (four-byte value), then 0..999 Hz (two-byte value)
constexpr uint8_t kRefCorrection = 0x99;      // correction + 8192 (two-byte value)
constexpr uint8_t kBridgeReflection = 0x9A;
constexpr uint8_t kBridgeTransmission = 0x9B;
constexpr uint8_t kNoiseOn = 0x9C;
constexpr uint8_t kNoiseOff = 0x9D;
constexpr uint8_t kRefFrequency = 0x9E;       // Hz (four-byte value)
constexpr uint8_t kPowerDown = 0x9F;
constexpr uint8_t kPowerUp = 0xA0;
constexpr uint8_t kRegisterRead = 0xA1;       // register low, high; reply 0x87 + 32-bit value
constexpr uint8_t kRegisterWrite = 0xA2;      // register low, high, value (four-byte value)
constexpr uint8_t kProbe = 0xA3;              // reply 0x20 0x40
constexpr uint8_t kSuffix = 0xA4;             // follows every command from firmware 50
constexpr uint8_t kRFPulse = 0xA5;            // pulse length low, high
constexpr uint8_t kTemperature = 0xA6;        // reply 0x87 + 32-bit value (m°C)

// Bytes the board sends.
constexpr uint8_t kAck = 0xFF;         // after a setting; the ready signal after opening
constexpr uint8_t kDataHeader = 0x87;  // first byte of a reply carrying a value
constexpr uint8_t kProbeReply[2] = {0x20, 0x40};
constexpr char kIdentification[3] = {'K', 'D', 'X'};

// Firmware thresholds.
constexpr int kHzRemainderFirmware = 42;  // kFreqHz exists
constexpr int kSuffixFirmware = 50;       // suffix, 8-bit encodings, registers
constexpr int kTemperatureFirmware = 53;

// Synthesizer registers. kRegVerify never reaches the board: it is the
// object's read-back switch.
constexpr int kRegFrequencyKHz = 256;
constexpr int kRegFrequencyHz = 257;
constexpr int kRegVerify = 260;
constexpr int kRegGeneratorState = 261;

// Reply lengths.
constexpr int kVersionReplyLength = 4;
constexpr int kVoltageReplyLength = 3;
constexpr int kValueReplyLength = 5;

inline bool hasSuffix(int firmware) { return firmware >= kSuffixFirmware; }

// The command byte and, when the firmware wants it, the suffix.
void appendCommand(Bytes& out, uint8_t command, int firmware);
// A two-byte value: low group first, in groups of 8 bits (firmware 50 on) or 7.
void appendTwoByte(Bytes& out, int value, int firmware);
// A four-byte value (32 bits unsigned): 16-23, 24-31, 0-7, 8-15 from firmware
// 50 on; before it 14-20, 21-28, 0-6, 7-13.
void appendFourByte(Bytes& out, uint32_t value, int firmware);
// Low byte then high byte, whatever the firmware (RF pulse, register numbers).
void appendLowHigh(Bytes& out, int value);

// A whole command with its parameters: command(kFreqHz, fw) then the values.
Bytes command(uint8_t cmd, int firmware);

// Replies. A reply whose header is not 0x87 is refused whatever its length.
// 0x87 hi lo -> hi * 128 + lo (7-bit groups whatever the firmware).
bool decodeVoltage(const uint8_t* reply, int& value);
// 0x87 b1 b2 b3 b4 -> b2:b1:b4:b3 (the pair-swapped order of the four-byte value).
bool decodeValue32(const uint8_t* reply, uint32_t& value);

}  // namespace board
