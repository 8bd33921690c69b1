#!/bin/sh
# Signs an update information document for the updater: writes "<document>.sig", the DER ECDSA P-256
# signature over SHA-256 of the document's exact bytes.
#
#   scripts/sign_update_information.sh <private-key.pem> <latest.json>
#
# The private key never enters the repository. Make a key pair once with
#   openssl ecparam -name prime256v1 -genkey -noout -out update-key.pem
# and build the public half in (the 128 hex digits after the leading 04 of the uncompressed point):
#   openssl ec -in update-key.pem -pubout -outform DER | tail -c 64 | od -An -tx1 | tr -d ' \n'
# as -DKD_UPDATE_PUBLIC_KEY=<hex>.
set -eu
if [ "$#" -ne 2 ]; then
  echo "usage: $0 <private-key.pem> <document>" >&2
  exit 2
fi
key=$1
document=$2
openssl dgst -sha256 -sign "$key" -out "$document.sig.tmp" "$document"
mv "$document.sig.tmp" "$document.sig"
