// Announcing the loaded wallet's paymail after a connect: the wallet's fields re-read from its file,
// the alias brought in step with the registries, the avatar stored, and the alias at the house
// domain emitted as "[TW-VORN]" "paymail" (no field without an alias).
// Caller holds wallet_mutex (which is taken before the registry locks inside).
#pragma once

void emit_paymail_status();
