// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program knows about the system it runs on: the bitness
// (`SystemBits`, "64" or "32") and the product name and version
// (`OsDescription`), read once at start-up by the cover window and consulted
// by the cache viewer. The pieces come from QSysInfo (the product's pretty
// name and version, the kernel release, the CPU architecture), e.g.
// "Debian GNU/Linux 12 (bookworm) 版本:12 (内部版本:6.1.0-28-amd64)[64位]".
#include <QString>

// "64" when the CPU architecture names a 64-bit one (x86_64, arm64,
// aarch64, power64, riscv64, s390x, ...), else "32".
QString SystemBitsFromMachine(const QString &machine);

// The product name (else "Linux") + " 版本:" + its version + " (内部版本:"
// + the kernel release + ")" + "[" + bits + "位]".
QString OsDescriptionFrom(const QString &productName, const QString &productVersion, const QString &kernelRelease,
                          const QString &bits);

// The running system's values, determined on the first call and kept for the
// rest of the run.
const QString &SystemBits();
const QString &OsDescription();
