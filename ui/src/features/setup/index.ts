// What other features use of choosing a key: its fields, strength meter and rules.
export { KeyMeter } from "./KeyMeter";
export { keyLength, minKeyLength } from "./rateKey";
export { NewKeyFields, useNewKey, type NewKey } from "./NewKeyFields";
