// The recovery key: its section of the preferences and the unlock screen's way in with it.
export { RecoverWithCode } from "./RecoverWithCode";
export { RecoveryKeySection } from "./RecoveryKeySection";
