// The /sys files the hardware and security collectors read (battery, GPU,
// TPM, DMI, disks), written into a fixture tree and read back through the
// collectors. The input is the files' contents in a fixed order, separated
// by lines of "===" (a piece "!" or a missing piece leaves that file out).
// Whatever the kernel (or a broken driver) writes there, the record must
// keep its documented ranges.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "collect/host/hostinv_internal.h"
#include "collect/hostpath.h"

namespace {

namespace fs = std::filesystem;

const char* const kBat = "/sys/class/power_supply/BAT0";
const char* const kFiles[] = {
    "/sys/class/power_supply/BAT0/status",
    "/sys/class/power_supply/BAT0/cycle_count",
    "/sys/class/power_supply/BAT0/energy_full",
    "/sys/class/power_supply/BAT0/energy_full_design",
    "/sys/class/power_supply/BAT0/charge_full",
    "/sys/class/power_supply/BAT0/charge_full_design",
    "/sys/class/drm/card0/device/uevent",
    "/sys/class/tpm/tpm0/tpm_version_major",
    "/sys/class/dmi/id/product_serial",
    "/sys/block/sda/device/model",
    "/sys/block/sda/device/state",
    "/sys/block/sda/size",
};
constexpr size_t kCount = sizeof kFiles / sizeof kFiles[0];

const std::string& root() {
  static const std::string r = [] {
    // The tree is rewritten for every input: in memory when the machine
    // has a tmpfs, since a disk file system may flush a file truncated and
    // written again on every close.
    std::error_code ec;
    fs::path dir = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                     : fs::temp_directory_path();
    std::string tmpl = (dir / "hw_sysfs_fuzz.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    for (const char* f : kFiles) fs::create_directories(fs::path(tmpl + f).parent_path());
    corvane::setFixtureRoot(tmpl);
    std::atexit([] { std::error_code ec; fs::remove_all(corvane::fixtureRoot(), ec); });
    return tmpl;
  }();
  return r;
}

// readIntFile's promise: a value only for an optionally signed decimal
// that fits, 0 with an error otherwise.
void checkIntFile(const std::string& path, const std::string* content) {
  auto [v, err] = corvane::readIntFile(path);
  if (!err.empty()) {
    if (v != 0) __builtin_trap();
    return;
  }
  if (!content) __builtin_trap();
  std::string t = corvane::trimSpace(*content);
  std::string_view digits = t;
  bool neg = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) __builtin_trap();
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  std::string shown = std::to_string(v);
  if (v < 0) shown.erase(0, 1);
  if (shown != digits || (v < 0 && !neg)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const std::string& base = root();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> content(kCount);
  std::vector<bool> present(kCount, false);
  size_t at = 0;
  for (size_t i = 0; i < kCount && at <= in.size(); ++i) {
    size_t sep = in.find("\n===\n", at);
    std::string_view piece = in.substr(at, sep == std::string_view::npos ? std::string_view::npos : sep - at);
    if (piece != "!") {
      content[i] = std::string(piece);
      present[i] = true;
    }
    if (sep == std::string_view::npos) break;
    at = sep + 5;
  }
  for (size_t i = 0; i < kCount; ++i) {
    std::string path = base + kFiles[i];
    if (present[i]) std::ofstream(path, std::ios::binary | std::ios::trunc) << content[i];
    else fs::remove(path);
  }
  auto file = [&](size_t i) { return present[i] ? &content[i] : nullptr; };

  for (size_t i = 1; i <= 5; ++i) checkIntFile(kFiles[i], file(i));

  BatteryInfo b = linuxBattery();
  if (!b.Present || b.HealthPct < 0 || b.CycleCount < 0) __builtin_trap();
  if (b.Status != (present[0] ? trimSpace(content[0]) : "")) __builtin_trap();
  auto [cycles, cycleErr] = readIntFile(std::string(kBat) + "/cycle_count");
  long long wantCycles = cycleErr.empty() && cycles > 0 ? cycles : 0;
  if (wantCycles > std::numeric_limits<int>::max()) wantCycles = std::numeric_limits<int>::max();
  if (b.CycleCount != wantCycles) __builtin_trap();
  // A health figure needs some full and some design figure above zero.
  auto positive = [&](const char* name) {
    auto [v, e] = readIntFile(std::string(kBat) + "/" + name);
    return e.empty() && v > 0;
  };
  if (b.HealthPct > 0 && !((positive("energy_full") || positive("charge_full")) &&
                           (positive("energy_full_design") || positive("charge_full_design"))))
    __builtin_trap();

  // A GPU is named exactly when its uevent has a DRIVER= line.
  bool driverLine = false;
  if (present[6])
    for (const auto& line : split(content[6], "\n")) driverLine = driverLine || startsWith(line, "DRIVER=");
  auto gpu = linuxGPU();
  if (gpu.has_value() != driverLine) __builtin_trap();
  if (gpu && (!startsWith(gpu->Name, "GPU (driver: ") || !endsWith(gpu->Name, ")"))) __builtin_trap();

  TPMInfo tpm = linuxTPM();
  if (!tpm.Present || (tpm.Version != "" && tpm.Version != "2.0" && tpm.Version != "1.2")) __builtin_trap();

  std::string serial = readDMI("product_serial");
  if (serial.empty() || serial != trimSpace(serial)) __builtin_trap();
  if (present[8] && !trimSpace(content[8]).empty() && serial != trimSpace(content[8])) __builtin_trap();

  auto disks = linuxDiskHealth();
  if (disks.size() != 1) __builtin_trap();
  const double maxGB = 18446744073709551615.0 * 512.0 / 1073741824.0;
  if (!std::isfinite(disks[0].SizeGB) || disks[0].SizeGB < 0 || disks[0].SizeGB > maxGB) __builtin_trap();
  if (!present[9] && disks[0].Model != "sda") __builtin_trap();
  if (!present[10] && disks[0].Status != "Unknown") __builtin_trap();
  return 0;
}
