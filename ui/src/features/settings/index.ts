// What the other screens use of the preferences: the corner button the setup and
// unlock screens carry, and the dialog the vault screen opens from its own header.
export { SettingsCornerButton, settingsTooltip } from "./SettingsCornerButton";
export { SettingsDialog, type SettingsTab } from "./SettingsDialog";
