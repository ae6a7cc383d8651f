#pragma once
// The session lock's "lockPid" key in the settings section of a store.
#include <cstdint>

#include "settings/cfg.h"
#include "platform/sessionlock.h"

class CfgLockStore : public SessionLock::Store {
 public:
  explicit CfgLockStore(cfg& c) : c_(c) {}
  int32_t readLockPid() override { return c_.readInteger("settings", "lockPid", 0); }
  bool writeLockPid(int32_t pid) override { return c_.writeInteger("settings", "lockPid", pid) == 1; }

 private:
  cfg& c_;
};
