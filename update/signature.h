#pragma once

// The signature of the update information: ECDSA P-256 over SHA-256 of the document exactly as it
// came, in the DER form common signing tools write, checked against the maker's 64-byte public key.
//
// Thread: any. Pure functions; no log line, no reason: every failure is false.

#include <QByteArray>

namespace kd::update {

// The built-in public key (X then Y, 64 bytes) from the hexadecimal build constant; empty when the
// build has none, which makes every check fail.
QByteArray builtInSigningKey();

// True only when signature is a well-formed DER ECDSA-Sig-Value (short-form lengths, no trailing
// bytes), publicKey is 64 bytes and the signature is valid for SHA-256 of document.
bool verifySignature(const QByteArray& document, const QByteArray& signature, const QByteArray& publicKey);

// One DER INTEGER at position (advanced past it) into value, made exactly 32 bytes: a value of up to
// 33 bytes whose extra leading byte is 0x00 is accepted, a shorter one is widened with zero bytes.
bool readDerInteger(const QByteArray& signature, int& position, QByteArray& value);

}  // namespace kd::update
