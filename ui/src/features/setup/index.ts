// What other features use of choosing a key: its strength meter and its rules.
export { KeyMeter } from "./KeyMeter";
export { keyLength, minKeyLength } from "./rateKey";
