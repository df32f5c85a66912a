// The vault's own services, bundled for Node: the database handle and the
// command bridge are the stand-ins below, everything else is the interface's code.
export { addVaultEntry, listVaultEntries, setupMasterPassword } from "../../ui/src/services/vault";
export { changeMasterPassword } from "../../ui/src/services/vaultChange";
export { encryptText, decryptText } from "../../ui/src/services/textEncryption";
export { initializeApp } from "firebase/app";
export { connectAuthEmulator, createUserWithEmailAndPassword, initializeAuth, inMemoryPersistence } from "firebase/auth";
export { connectFirestoreEmulator, getFirestore } from "firebase/firestore/lite";
